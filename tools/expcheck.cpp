// Checks the fast exponential against the multiple-precision reference on a
// large deterministic sample and reports mismatches, the fallback rate, the
// largest observed error of the fast path's approximation (against MPFR at
// 192 bits, on every 64th argument) and any fault flag left behind.
//
//   expcheck [millions]      (default 100: 60 % over the whole range,
//                             40 % over [-5, 30], where the sweeps evaluate)

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <mpfr.h>

#include "exp_fast_detail.h"
#include "exp_reference.h"
#include "exponential.h"
#include "fpenv.h"

namespace {

using namespace cellsim;

// Compares the fast exponential with the multiple-precision reference, bit for bit, on
// pseudo-random arguments from fixed seeds. Each worker thread calls Check twice, once over the
// whole range and once over [-5, 30], and each call fills its own Tally, so the counters need no
// lock. After joining the workers, main sums the tallies, keeps the largest error with its
// argument, and prints the totals. The exit code is 0 only with no mismatch, no call that left a
// flag, and a maximum error of at most 1 unit.
struct Tally {
    std::uint64_t count = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t flagged = 0;
    std::uint64_t measured = 0;
    double maxError = 0; // in units of 2^-80 of the scaled result
    double maxErrorAt = 0;
};

std::mutex g_printLock;

// An x87 long double has 10 value bytes inside a larger storage slot; the padding bytes are
// unspecified and must stay out of the comparison. Unlike ==, this tells +0 from -0 and finds
// equal NaNs equal.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// |e^x·2^-E − (High + Low)| in units of 2^-80.
double ApproximationError(double x, mpfr_t exact, mpfr_t sum)
{
    const detail::ExpApproximation y = detail::ApproximateExp(x);
    mpfr_set_d(exact, x, MPFR_RNDN);
    mpfr_exp(exact, exact, MPFR_RNDN);
    // Brings the exact value to the scale of High + Low, which leave out the factor 2^Exponent.
    mpfr_div_2si(exact, exact, y.Exponent, MPFR_RNDN);
    mpfr_set_ld(sum, y.High, MPFR_RNDN);
    mpfr_t low;
    mpfr_init2(low, 64);
    mpfr_set_ld(low, y.Low, MPFR_RNDN);
    mpfr_add(sum, sum, low, MPFR_RNDN); // exact at 192 bits
    mpfr_clear(low);
    mpfr_sub(exact, exact, sum, MPFR_RNDN);
    mpfr_mul_2si(exact, exact, 80, MPFR_RNDN);
    return std::fabs(mpfr_get_d(exact, MPFR_RNDN));
}

void Check(std::uint64_t seed, std::uint64_t n, double lo, double hi, Tally& tally)
{
    fp::ModelMode mode;
    std::mt19937_64 random(seed);
    mpfr_t exact, sum;
    mpfr_inits2(192, exact, sum, static_cast<mpfr_ptr>(nullptr));
    for (std::uint64_t i = 0; i < n; ++i) {
        // A uniform double in [lo, hi): 53 random bits scaled.
        const double u = static_cast<double>(random() >> 11) * 0x1p-53;
        const double x = lo + (hi - lo) * u;
        // u can be 0, which makes x the lower threshold itself, and rounding can reach hi. Such
        // arguments are skipped and not counted.
        if (!(x > ExpUnderflowThreshold && x < ExpOverflowThreshold))
            continue;
        // Cleared just before the fast call and read just after it, so flags raised by the
        // reference or by MPFR are not charged to it.
        fp::ClearFlags();
        const long double fast = detail::X87CorrectlyRoundedExp(x);
        if (fp::ReadFlags() != 0)
            ++tally.flagged;
        const long double reference = ReferenceExp(x);
        ++tally.count;
        if (!SameBits(fast, reference)) {
            // The limit of 10 printed lines holds for each tally, that is for each thread and
            // range; the count itself goes on.
            if (++tally.mismatches <= 10) {
                std::lock_guard lock(g_printLock);
                std::printf("MISMATCH x=%a fast=%La reference=%La\n", x, fast, reference);
            }
        }
        if (i % 64 == 0) {
            const double error = ApproximationError(x, exact, sum);
            ++tally.measured;
            if (error > tally.maxError) {
                tally.maxError = error;
                tally.maxErrorAt = x;
            }
        }
    }
    mpfr_clears(exact, sum, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache();
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t total = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100) * 1000000;
    // For the default of 100 million this gives 60 million wide and 40 million dense arguments.
    const std::uint64_t wide = total / 10 * 6;
    const std::uint64_t dense = total - wide;
    // hardware_concurrency may return 0 when the number is unknown; one worker then does all the
    // work.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());

    const std::uint64_t fallbacksBefore = detail::X87ExpFallbackCount();
    // Sized before the first thread starts and not resized later, because the workers hold
    // references to its elements. Thread t uses 2t for the whole range and 2t + 1 for the dense
    // one.
    std::vector<Tally> tallies(2 * threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Check(1000 + t, wide / threads, ExpUnderflowThreshold, ExpOverflowThreshold, tallies[2 * t]);
            Check(2000 + t, dense / threads, -5.0, 30.0, tallies[2 * t + 1]);
        });
    }
    for (std::thread& w : workers)
        w.join();

    Tally all;
    for (const Tally& t : tallies) {
        all.count += t.count;
        all.mismatches += t.mismatches;
        all.flagged += t.flagged;
        all.measured += t.measured;
        if (t.maxError > all.maxError) {
            all.maxError = t.maxError;
            all.maxErrorAt = t.maxErrorAt;
        }
    }
    const std::uint64_t fallbacks = detail::X87ExpFallbackCount() - fallbacksBefore;
    std::uint64_t wideCount = 0;
    for (unsigned t = 0; t < threads; ++t)
        wideCount += tallies[2 * t].count;
    std::printf("arguments:  %" PRIu64 " (%" PRIu64 " over the whole range, the rest over [-5, 30])\n",
                all.count, wideCount);
    std::printf("mismatches: %" PRIu64 "\n", all.mismatches);
    const double rate = 100.0 * static_cast<double>(fallbacks) / static_cast<double>(all.count);
    std::printf("fallbacks:  %" PRIu64 " (%.5f %%)\n", fallbacks, rate);
    std::printf("fault flags left: %" PRIu64 " calls\n", all.flagged);
    std::printf("approximation error: max %.4f x 2^-80 (bound 1) at x = %a, over %" PRIu64 " arguments\n",
                all.maxError, all.maxErrorAt, all.measured);
    return all.mismatches == 0 && all.flagged == 0 && all.maxError <= 1.0 ? 0 : 1;
}
