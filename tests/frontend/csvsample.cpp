// Writes the saved data of one run to stdout, as the window and the page save
// it, for the test that reads it back with other programs' CSV readers:
//   csvsample SEPARATOR [FIELD=TEXT ...]
// FIELD is 1…7; the other fields keep their initial texts.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cellparameters.h"
#include "errors.h"
#include "numbertext.h"
#include "runrecord.h"
#include "sweep.h"

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]).size() != 1) {
        std::fprintf(stderr, "usage: csvsample SEPARATOR [FIELD=TEXT ...]\n");
        return 2;
    }
    const char separator = argv[1][0];
    cellsim::RunRecord run;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        run.EnteredTexts[k] = cellsim::DefaultEnteredText(k, separator);
    for (int a = 2; a < argc; ++a) {
        const std::string change = argv[a];
        const int field = std::atoi(change.c_str());
        const std::size_t equals = change.find('=');
        if (field < 1 || field > cellsim::ParameterCount || equals == std::string::npos) {
            std::fprintf(stderr, "csvsample: bad field change: %s\n", argv[a]);
            return 2;
        }
        run.EnteredTexts[field - 1] = change.substr(equals + 1);
    }
    std::string texts[cellsim::ParameterCount];
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        texts[k] = run.EnteredTexts[k];
    try {
        run.Parameters = cellsim::CellParametersFromTexts(texts, separator);
        const cellsim::TSweepResult result = cellsim::SweepCurve(
            run.Parameters, [&run](double v, double i) { run.AddPoint(v, i); }, {.DecimalSeparator = separator});
        run.Complete(result, separator);
    } catch (const cellsim::Exception& error) {
        run.Fail(error.ClassName(), error.Message());
    }
    const std::string text = cellsim::RunsCsvText({run});
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
