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

// The default environment is the model's mode (ModelControlWord,
// ModelMxcsr) with no flags.
void ResetModelMode() { std::fesetenv(FE_DFL_ENV); }

ModelMode::ModelMode()
{
    std::fegetenv(&m_saved);
    ResetModelMode();
}

ModelMode::~ModelMode() { std::fesetenv(&m_saved); }

} // namespace cellsim::fp
