#include "fpenv.h"

#include "errors.h"

namespace cellsim::fp {

void ThrowFault(std::uint32_t flags)
{
    ClearFlags();
    if (flags & InvalidFlag)
        throw EInvalidOp();
    if (flags & ZeroDivideFlag)
        throw EZeroDivide();
    throw EOverflow();
}

ModelMode::ModelMode()
{
    std::fegetenv(&m_saved);
    // The default environment: x87 control word 0x037F (extended precision,
    // round to nearest, all masked), MXCSR 0x1F80, no flags.
    std::fesetenv(FE_DFL_ENV);
}

ModelMode::~ModelMode() { std::fesetenv(&m_saved); }

} // namespace cellsim::fp
