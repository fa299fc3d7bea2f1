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

// The default environment is the model's mode (on x86-64 the x87 control
// word and MXCSR of x87::ModelControlWord and x87::ModelMxcsr) with no flags.
void ResetModelMode()
{
    std::fesetenv(FE_DFL_ENV);
    if constexpr (ExtendedInSoftware)
        ClearFlags();
}

ModelMode::ModelMode()
{
    std::fegetenv(&m_saved);
#if !SOLARCELL_EXTENDED_IS_X87
    m_savedSoftFlags = SoftFlags::Read();
#endif
    ResetModelMode();
}

ModelMode::~ModelMode()
{
    std::fesetenv(&m_saved);
#if !SOLARCELL_EXTENDED_IS_X87
    SoftFlags::Clear();
    SoftFlags::Raise(m_savedSoftFlags);
#endif
}

} // namespace cellsim::fp
