#pragma once
// The application object: derives the title from the program file's name
// when it is created, carries the icon, and is the last guard of the event
// dispatch.

#include <QApplication>

// Loads the toolkit's own Japanese texts (the file dialog and its overwrite
// question, the standard buttons), so that its dialogs speak the window's
// language whatever the locale. Without the translation files (Debian
// qt6-translations-l10n) they stay English. Returns whether they were found.
bool InstallToolkitTranslation(QCoreApplication& application);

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
