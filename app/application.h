#pragma once
// The application object: derives the title from the program file's name
// when it is created, carries the icon, and is the last guard of the event
// dispatch.

#include <QApplication>

#include "messages.h"

// Loads the toolkit's own texts in the window's language (the file dialog
// and its overwrite question, the standard buttons), so that its dialogs
// speak it whatever the locale: the Japanese translation, or none for
// English, in place of the one loaded before. Without the translation files
// (Debian qt6-translations-l10n) they stay English. Returns whether the
// language's texts are in place.
bool InstallToolkitTranslation(QCoreApplication& application,
                               cellsim::Language language = cellsim::Language::Japanese);

class SolarCellApplication : public QApplication {
    Q_OBJECT

public:
    SolarCellApplication(int& argc, char** argv);

    // Delivers every event inside a guard: an error that escaped a handler
    // goes to ReportError and the event counts as not handled. Handlers have
    // guards of their own; this one catches what slipped past them, since an
    // exception must not cross Qt's event dispatch.
    bool notify(QObject* receiver, QEvent* event) override;
};
