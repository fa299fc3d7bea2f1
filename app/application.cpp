#include "application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include "appicon.h"
#include "errorreport.h"
#include "programname.h"

bool InstallToolkitTranslation(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

SolarCellApplication::SolarCellApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(TitleFromProgramPath(ProgramPath()));
    setWindowIcon(SolarCellIcon());
    InstallToolkitTranslation(*this);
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
