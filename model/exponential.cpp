#include "exponential.h"

#include <atomic>
#include <limits>

#include "fpenv.h"

namespace cellsim {

namespace {
void IgnoreMathError(const char*, std::uint64_t) {}
std::atomic<MathErrorHandler> g_mathErrorHandler{&IgnoreMathError};
} // namespace

MathErrorHandler InstallMathErrorHandler(MathErrorHandler handler)
{
    return g_mathErrorHandler.exchange(handler ? handler : &IgnoreMathError);
}

void ReportMathError(const char* text, std::uint64_t count)
{
    if (count == 0)
        return;
    g_mathErrorHandler.load(std::memory_order_relaxed)(text, count);
    // Whatever the handler did (a window, a message loop) must neither leave
    // a flag that the model would take for a fault of its own nor change its
    // mode.
    fp::RestoreModelMode();
}

long double Exponential(double x)
{
    if (x >= ExpOverflowThreshold) {
        ReportMathError(ExpOverflowText);
        return std::numeric_limits<long double>::infinity();
    }
    if (x <= ExpUnderflowThreshold)
        return 0.0L;
    if (x != x)
        return std::numeric_limits<long double>::quiet_NaN();
    return CorrectlyRoundedExp(x);
}

} // namespace cellsim
