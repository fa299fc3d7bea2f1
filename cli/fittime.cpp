// fittime: the time of reading a measured curve and of fitting the model to
// it, measured on the target itself (also as fittime.js under node, where no
// benchmark library exists): each step runs repeatedly, and the fastest and
// the median run are printed in milliseconds.
//
//   fittime FILE [--runs N] [--area TEXT] [--temperature TEXT]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "fieldtext.h"
#include "fit.h"
#include "measuredcurve.h"

namespace {

// Runs step the given number of times and prints the fastest and the median time. runs must be at
// least 1, because front() needs an element; main sees to that. For an even count the median is
// the upper of the two middle runs: with 20 runs it is index 10, the eleventh fastest.
template <typename Step>
void Time(const char* name, int runs, Step step)
{
    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        // The steady clock never goes back, so a change of the system time cannot spoil a run.
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto stop = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%s: %d runs: fastest %.4f ms, median %.4f ms\n", name, runs, milliseconds.front(),
                milliseconds[milliseconds.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    std::string file, area = "0.5", temperature = "300";
    for (int a = 1; a < argc; ++a) {
        const std::string_view arg = argv[a];
        // atoi gives 0 for a text that is no number, and max raises that to one run. An option
        // that comes last without its value matches no branch and ends in the usage message, as
        // does a second file name.
        if (arg == "--runs" && a + 1 < argc)
            runs = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--area" && a + 1 < argc)
            area = argv[++a];
        else if (arg == "--temperature" && a + 1 < argc)
            temperature = argv[++a];
        else if (file.empty() && !arg.starts_with("--"))
            file = arg;
        else {
            std::fprintf(stderr, "usage: fittime FILE [--runs N] [--area TEXT] [--temperature TEXT]\n");
            return 2;
        }
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fittime: cannot open %s\n", file.c_str());
        return 1;
    }
    // The file is read once, before any timing, so the read step measures parsing and not the
    // disk.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        cellsim::fit::FitOptions options;
        // Fields 1 and 6 are the area and the temperature; their texts take "." whatever the
        // locale.
        options.Area = cellsim::fit::FieldTextValue(1, area, '.');
        options.Temperature = cellsim::fit::FieldTextValue(6, temperature, '.');
        cellsim::fit::ReadOptions reading;
        reading.Area = options.Area;
        cellsim::fit::MeasuredCurve curve;
        // Each run overwrites curve, and the last one is what the fit below works on.
        Time("read", runs, [&] { curve = cellsim::fit::ReadMeasuredCurve(bytes, file, reading); });
        cellsim::fit::FitResult result;
        Time("fit", runs, [&] { result = cellsim::fit::FitMeasuredCurve(curve.Voltages, curve.Currents, options); });
        // The cast makes the argument match %llu whatever integer type the count has on the
        // target.
        std::printf("%zu points, %llu evaluations per fit, RMSE %.6g A\n", curve.Voltages.size(),
                    static_cast<unsigned long long>(result.Evaluations), result.Rmse);
        return 0;
    } catch (const cellsim::Exception& e) {
        std::fprintf(stderr, "fittime: %s\n", e.Message().c_str());
        return 1;
    }
}
