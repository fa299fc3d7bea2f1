#include <exception>
#include <memory>

#include "application.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "exponential.h"
#include "numbertext.h"
#include "unit1.h"

int main(int argc, char** argv)
{
    // Numbers in the fields follow the user's decimal separator, read once.
    SetDecimalSeparator(cellsim::ReadLocaleDecimalSeparator());

    SolarCellApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    cellsim::InstallMathErrorHandler(&ShowMathErrorReport);

    // An error while the window is made is shown, and the program ends
    // without showing the window; the exit status is 0 either way.
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>();
    } catch (const std::exception& error) {
        ReportError(error);
        return 0;
    } catch (...) {
        ReportUnknownError();
        return 0;
    }
    Form1 = form.get();
    form->show();
    application.exec();
    Form1 = nullptr;
    return 0;
}
