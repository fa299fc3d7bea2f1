/*
 * Keeps the window's language in one variable that Text reads at each call, so a text already put
 * on a widget stays in the former language until it is set again.
 */
#include "applanguage.h"

#include "application.h"
#include "usersettings.h"

namespace {

cellsim::Language g_language = cellsim::Language::Japanese;

const QString LanguageKey = QStringLiteral("language");

} // namespace

cellsim::Language AppLanguage() { return g_language; }

void SetAppLanguage(cellsim::Language language, bool remember)
{
    g_language = language;
    // Without an application object there is nothing to install a translator on.
    if (QCoreApplication* application = QCoreApplication::instance())
        InstallToolkitTranslation(*application, language);
    if (remember)
        UserSettings().setValue(LanguageKey, QString::fromLatin1(cellsim::LanguageCode(language)));
}

cellsim::Language RememberedLanguage()
{
    return cellsim::LanguageFromCode(UserSettings().value(LanguageKey).toString().toStdString());
}

QString Text(const cellsim::Message& message) { return QString::fromUtf8(message.In(g_language)); }
