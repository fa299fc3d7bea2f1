#include "exponential.h"

#include <atomic>

#include "exp_soft.h"
#include "fpenv.h"
#if defined(__x86_64__)
#include "exp_fast_detail.h"
#endif

namespace cellsim {

namespace {
void IgnoreMathError(const char*, std::uint64_t) {}
std::atomic<MathErrorHandler> g_mathErrorHandler{&IgnoreMathError};
thread_local MathErrorsOfRun* t_run = nullptr;
} // namespace

MathErrorsOfRun::MathErrorsOfRun() : m_outer(t_run) { t_run = this; }

MathErrorsOfRun::~MathErrorsOfRun() { t_run = m_outer; }

MathErrorHandler InstallMathErrorHandler(MathErrorHandler handler)
{
    return g_mathErrorHandler.exchange(handler ? handler : &IgnoreMathError);
}

void ReportMathError(const char* text, std::uint64_t count)
{
    if (count == 0)
        return;
    if (t_run) {
        t_run->m_count += count;
        return;
    }
    g_mathErrorHandler.load(std::memory_order_relaxed)(text, count);
    // Whatever the handler did (a window, a message loop) must neither leave
    // a flag that the model would take for a fault of its own nor change its
    // mode.
    fp::RestoreModelMode();
}

Extended Exponential(double x)
{
    if (x >= ExpOverflowThreshold) {
        ReportMathError(ExpOverflowText);
        return ExtendedInfinity();
    }
    if (x <= ExpUnderflowThreshold)
        return Extended(0.0);
    if (x != x)
        return ExtendedQuietNaN();
    return CorrectlyRoundedExp(x);
}

Extended CorrectlyRoundedExp(double x)
{
#if SOLARCELL_EXTENDED_IS_X87
    return detail::X87CorrectlyRoundedExp(x);
#else
    return SoftCorrectlyRoundedExp(x);
#endif
}

std::uint64_t ExpFallbackCount()
{
#if SOLARCELL_EXTENDED_IS_X87
    return detail::X87ExpFallbackCount();
#else
    return SoftExpFallbackCount();
#endif
}

} // namespace cellsim
