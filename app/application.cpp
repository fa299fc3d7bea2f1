/*
 * Sets up the application object and swaps the toolkit's translator; the constructor hands the
 * remembered language to SetAppLanguage, which calls InstallToolkitTranslation here.
 */
#include "application.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "appicon.h"
#include "applanguage.h"
#include "errorreport.h"
#include "programname.h"

bool InstallToolkitTranslation(QCoreApplication& application, cellsim::Language language)
{
    // The application owns the translator as its child; this pointer turns null when the
    // translator is deleted, so a later call does not touch a dead one.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    if (language == cellsim::Language::English)
        return true;
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    installed = translator;
    return QCoreApplication::installTranslator(translator);
}

SolarCellApplication::SolarCellApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(TitleFromProgramPath(ProgramPath()));
    setWindowIcon(SolarCellIcon());
    // Not remembered again: the value has just come from the settings.
    SetAppLanguage(RememberedLanguage(), false);
}

bool SolarCellApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportError(error);
    } catch (...) {
        ReportUnknownError();
    }
    return false;
}
