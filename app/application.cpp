#include "application.h"

#include "appicon.h"
#include "errorreport.h"
#include "programname.h"

SolarCellApplication::SolarCellApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(TitleFromProgramPath(ProgramPath()));
    setWindowIcon(SolarCellIcon());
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
