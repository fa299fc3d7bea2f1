// sweeptime: the model time of the sweep that ivsweep would run with the same
// options, measured on the target itself (also as sweeptime.js under node,
// where no benchmark library exists): the parameters are read once, then
// SweepCurve runs repeatedly with a sink that keeps the points, and the
// fastest and the median run are printed in milliseconds. Output, texts and
// figures are not part of the time.
//
//   sweeptime [--runs N] [ivsweep options]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "numbertext.h"
#include "options.h"
#include "sweep.h"

int main(int argc, char** argv)
{
    int runs = 200;
    std::vector<char*> rest{argv[0]};
    for (int a = 1; a < argc; ++a) {
        if (std::string_view(argv[a]) == "--runs" && a + 1 < argc)
            runs = std::max(1, std::atoi(argv[++a]));
        else
            rest.push_back(argv[a]);
    }
    std::string usageError;
    ivsweep::Options parsed;
    const bool ok = ivsweep::ParseOptions(static_cast<int>(rest.size()), rest.data(), parsed, &usageError);
    const ivsweep::Options* const options = &parsed;
    if (!ok || options->help) {
        std::fprintf(stderr, "usage: sweeptime [--runs N] [ivsweep options]%s%s\n", usageError.empty() ? "" : ": ",
                     usageError.c_str());
        return 2;
    }
    const char separator = ivsweep::InputSeparator(options->decimalSeparator);
    try {
        std::string texts[cellsim::ParameterCount];
        ivsweep::FieldTexts(*options, separator, texts);
        const cellsim::TCellParameters parameters = cellsim::CellParametersFromTexts(texts, separator);
        const cellsim::TSweepOptions sweepOptions{
            .Method = options->literal ? cellsim::TSweepMethod::Literal : cellsim::TSweepMethod::Fast,
            .Monitor = {},
            .DecimalSeparator = separator};

        std::vector<std::pair<double, double>> points;
        std::vector<double> milliseconds;
        for (int run = 0; run < runs; ++run) {
            points.clear();
            const auto start = std::chrono::steady_clock::now();
            cellsim::SweepCurve(parameters, [&](double v, double i) { points.emplace_back(v, i); }, sweepOptions);
            const auto stop = std::chrono::steady_clock::now();
            milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        std::printf("%zu points; %d runs: fastest %.4f ms, median %.4f ms\n", points.size(), runs, milliseconds.front(),
                    milliseconds[milliseconds.size() / 2]);
        return 0;
    } catch (const cellsim::Exception& e) {
        std::fprintf(stderr, "sweeptime: the sweep fails (%s): %s\n", e.ClassName(), e.Message().c_str());
        return 1;
    }
}
