// Checks the software type's exponential against the x87 one on a large
// deterministic sample: the same bits for every argument (both are correctly
// rounded, so any difference is a fault of one of them), and how often each
// needed its second stage: MPFR for the x87 one, the 256-bit evaluation for
// the software one.
//
//   softexpcheck [millions]     (default 100: 60 % over the whole range,
//                                40 % over [-5, 30], where the sweeps evaluate)

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "exp_soft.h"
#include "exp_fast_detail.h"
#include "exponential.h"
#include "fpenv.h"

using namespace cellsim;

int main(int argc, char** argv)
{
    const std::uint64_t millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    if (argc > 2 || millions == 0) {
        std::fprintf(stderr, "usage: softexpcheck [millions]\n");
        return 2;
    }
    fp::ModelMode mode;
    const auto start = std::chrono::steady_clock::now();
    std::mt19937_64 random(7);
    std::uint64_t count = 0, mismatches = 0, flagged = 0;
    const std::uint64_t softBefore = SoftExpFallbackCount();
    const std::uint64_t hardBefore = detail::X87ExpFallbackCount();
    const std::uint64_t n = millions * 1000000;
    for (std::uint64_t k = 0; k < n; ++k) {
        const double u = static_cast<double>(random() >> 11) * 0x1p-53;
        const double x = k % 5 < 3 ? ExpUnderflowThreshold + (ExpOverflowThreshold - ExpUnderflowThreshold) * u
                                   : -5.0 + 35.0 * u;
        if (!(x > ExpUnderflowThreshold && x < ExpOverflowThreshold))
            continue;
        SoftFlags::Clear();
        const SoftExtended soft = SoftCorrectlyRoundedExp(x);
        flagged += SoftFlags::Read() != 0;
        const long double hard = detail::X87CorrectlyRoundedExp(x);
        std::uint64_t significand;
        std::uint16_t signExponent;
        std::memcpy(&significand, &hard, 8);
        std::memcpy(&signExponent, reinterpret_cast<const char*>(&hard) + 8, 2);
        ++count;
        if (soft.Significand() != significand || soft.SignExponent() != signExponent) {
            if (++mismatches <= 20)
                std::printf("mismatch: x = %a: soft %04x:%016" PRIx64 ", x87 %04x:%016" PRIx64 "\n", x,
                            soft.SignExponent(), soft.Significand(), signExponent, significand);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%" PRIu64 " arguments, %" PRIu64 " mismatches, %" PRIu64 " with flags raised\n", count, mismatches,
                flagged);
    std::printf("second stage: software (256 bits) %" PRIu64 ", x87 (MPFR) %" PRIu64 "  (%.0f s)\n",
                SoftExpFallbackCount() - softBefore, detail::X87ExpFallbackCount() - hardBefore, seconds);
    return mismatches == 0 && flagged == 0 ? 0 : 1;
}
