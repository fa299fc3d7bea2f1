// Writes the saved data of one run to stdout, as the window and the page save
// it, for the test that reads it back with other programs' CSV readers:
//   csvsample SEPARATOR [--measured FILE] [FIELD=TEXT ...]
// FIELD is 1…7; the other fields keep their initial texts. With --measured
// the measured curve of FILE follows, fitted from the same fields, as the
// window saves it after a fit.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "cellparameters.h"
#include "errors.h"
#include "fitsession.h"
#include "numbertext.h"
#include "runrecord.h"
#include "sweep.h"

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]).size() != 1) {
        std::fprintf(stderr, "usage: csvsample SEPARATOR [--measured FILE] [FIELD=TEXT ...]\n");
        return 2;
    }
    const char separator = argv[1][0];
    cellsim::RunRecord run;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        run.EnteredTexts[k] = cellsim::DefaultEnteredText(k, separator);
    const char* measuredFile = nullptr;
    for (int a = 2; a < argc; ++a) {
        const std::string change = argv[a];
        if (change == "--measured" && a + 1 < argc) {
            measuredFile = argv[++a];
            continue;
        }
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
    std::optional<cellsim::fit::MeasuredCurve> curve;
    std::optional<cellsim::FitOutcome> fit;
    if (measuredFile) {
        std::ifstream in(measuredFile, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        try {
            // Named as the window names it: the file alone, without its folder.
            curve = cellsim::fit::ReadMeasuredCurve(bytes, std::filesystem::path(measuredFile).filename().string());
            cellsim::FieldTexts fields;
            for (int k = 0; k < cellsim::ParameterCount; ++k)
                fields[static_cast<std::size_t>(k)] = texts[k];
            fit = cellsim::FitMeasuredCurveFromFields(*curve, cellsim::FitInputsFromFields(fields, {}, separator),
                                                      separator);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "csvsample: %s\n", error.what());
            return 1;
        }
    }
    const std::string text =
        cellsim::SavedDataCsvText({run}, curve ? &*curve : nullptr, fit ? &*fit : nullptr, cellsim::Language::Japanese);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
