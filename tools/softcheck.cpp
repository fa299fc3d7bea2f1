// Checks SoftExtended against the x87 unit on a large sample: every edge
// operation once, then random operations shared equally among the
// operations, each result (all 80 bits, NaN payloads included) and its fault
// flags compared. Prints the counts per operation (with how many of them the
// hardware answered with each fault, or with a subnormal), and the first
// mismatches;
// exits with 1 if there was any.
//
//   softcheck [operations [seed]]     (default 10^9 random operations)

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "softcompare.h"

using namespace softcompare;

int main(int argc, char** argv)
{
    std::uint64_t total = 1000000000;
    std::uint64_t seed = 1;
    if (argc > 1)
        total = std::strtoull(argv[1], nullptr, 10);
    if (argc > 2)
        seed = std::strtoull(argv[2], nullptr, 10);
    if (argc > 3 || total == 0) {
        std::fprintf(stderr, "usage: softcheck [operations [seed]]\n");
        return 2;
    }

    cellsim::fp::ModelMode mode;
    const auto start = std::chrono::steady_clock::now();
    Tally tally;
    for (int k = 0; k < OpCount; ++k)
        CheckEdges(static_cast<Op>(k), tally);
    const std::uint64_t edges = tally.TotalCount();
    std::printf("edge operations: %" PRIu64 "\n", edges);
    std::fflush(stdout);

    // In slices, so that a long run reports its progress.
    constexpr std::uint64_t Slice = 1000000;
    const std::uint64_t perOp = total / OpCount;
    std::uint64_t done = 0;
    std::uint64_t nextReport = total / 10;
    for (std::uint64_t offset = 0; offset < perOp; offset += Slice) {
        const std::uint64_t n = std::min(Slice, perOp - offset);
        for (int k = 0; k < OpCount; ++k)
            CheckRandom(static_cast<Op>(k), n, seed * 0x9E3779B97F4A7C15u + offset * OpCount + k, tally);
        done += n * OpCount;
        if (done >= nextReport) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%" PRIu64 " random operations, %" PRIu64 " mismatches, %.0f s\n", done,
                        tally.TotalMismatches(), seconds);
            std::fflush(stdout);
            nextReport += total / 10;
        }
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n%-12s %14s %10s %12s %12s %12s %12s\n", "operation", "count", "mismatches", "invalid",
                "zero-divide", "overflow", "subnormal");
    for (int k = 0; k < OpCount; ++k)
        std::printf("%-12s %14" PRIu64 " %10" PRIu64 " %12" PRIu64 " %12" PRIu64 " %12" PRIu64 " %12" PRIu64 "\n",
                    Name(static_cast<Op>(k)), tally.Count[k], tally.Mismatches[k], tally.InvalidCount[k],
                    tally.ZeroDivideCount[k], tally.OverflowCount[k], tally.SubnormalCount[k]);
    std::printf("%-12s %14" PRIu64 " %10" PRIu64 "   (%.0f s)\n", "all", tally.TotalCount(), tally.TotalMismatches(),
                seconds);
    for (const std::string& line : tally.Examples)
        std::printf("mismatch: %s\n", line.c_str());
    return tally.TotalMismatches() == 0 ? 0 : 1;
}
