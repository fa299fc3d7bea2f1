#pragma once
// The exponential of the diode equation, with its range rules, and the
// math-error report through which it announces an overflowing argument.

#include <cstdint>

#include "extended.h"

namespace cellsim {

// Arguments at or above this give the report and +∞ (encoding 40862E42 00000000).
inline constexpr double ExpOverflowThreshold = 709.7822265625;
// Arguments at or below this give 0, silently (encoding C086232B 00000000).
inline constexpr double ExpUnderflowThreshold = -708.39599609375;

inline constexpr const char* ExpOverflowText = "exp: OVERFLOW error";

// Receives a math-error report made count times in a row (count ≥ 1): a run
// of overflowing evaluations is reported at once, as if each had reported in
// turn. Returns when the report has been dealt with. A handler may throw (to
// cancel a run); the error then travels to the caller of the model
// operation.
using MathErrorHandler = void (*)(const char* text, std::uint64_t count);

// Installs a handler and returns the previous one. nullptr installs the
// default, which ignores the report, so the model runs without a window.
MathErrorHandler InstallMathErrorHandler(MathErrorHandler handler);

// Passes a report, made count times, to the installed handler, or to this
// thread's innermost MathErrorsOfRun when one is open; a count of 0 reports
// nothing.
void ReportMathError(const char* text, std::uint64_t count = 1);

// Counts the math-error reports of one run, made on the thread that opens
// it, while it is open; they then reach neither the handler nor an outer
// count. Runs on other threads (a batch's jobs, a binding's calls without
// the interpreter lock) keep their own counts. Open and close on the same
// thread, innermost first.
class MathErrorsOfRun {
public:
    MathErrorsOfRun();
    ~MathErrorsOfRun();
    MathErrorsOfRun(const MathErrorsOfRun&) = delete;
    MathErrorsOfRun& operator=(const MathErrorsOfRun&) = delete;

    // Reports so far, each counted as many times as it was made.
    std::uint64_t Count() const noexcept { return m_count; }

private:
    friend void ReportMathError(const char*, std::uint64_t);
    std::uint64_t m_count = 0;
    MathErrorsOfRun* m_outer;
};

// e^x with the range rules above: reports and returns +∞ at or above the
// upper threshold, returns 0 at or below the lower one, and otherwise e^x
// correctly rounded to the 64-bit significand (not rounded to double).
Extended Exponential(double x);

// e^x correctly rounded (to nearest) to the 64-bit significand, for
// ExpUnderflowThreshold < x < ExpOverflowThreshold. No report, no range rules.
// The same bits on every target: the x87 unit's fast evaluation where
// Extended is its long double, a fixed-point one for the software type.
Extended CorrectlyRoundedExp(double x);

// How many calls of CorrectlyRoundedExp, in all threads so far, could not
// decide the rounding on the fast path and fell back to the multiple-precision
// reference.
std::uint64_t ExpFallbackCount();

} // namespace cellsim
