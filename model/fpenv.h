#pragma once
// Floating-point mode and fault detection.
//
// Extended numbers are the x87 80-bit format. All model arithmetic runs with
// every exception masked, round to nearest, 64-bit significand; a fault shows
// as a status flag, and the code tests the flags right after each operation
// that can fault. This header is the one place that turns a flag into an
// error.
//
// The compiler does not model the status flags as an effect of an operation,
// so it may move an operation past the flag test (g++ 12 does so at -O2 with
// an x87 division and a store to double). Pin() stops that: it forces the
// value through memory inside an empty volatile asm, and ReadFlags() is a
// volatile asm too, so the operation, the store that rounds it and the test
// stay in program order.

#include <cfenv>
#include <cstdint>
#include <limits>

#if defined(__FAST_MATH__)
#error "the model needs IEEE semantics: build without -ffast-math"
#endif
#if !defined(__x86_64__)
#error "the model uses the x87 extended format of x86-64"
#endif
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended format");
static_assert(__FLT_EVAL_METHOD__ == 0, "double arithmetic must not carry excess precision");

namespace cellsim::fp {

// Status bits, the same positions in the x87 status word and in MXCSR.
inline constexpr std::uint32_t InvalidFlag = 0x01;
inline constexpr std::uint32_t ZeroDivideFlag = 0x04;
inline constexpr std::uint32_t OverflowFlag = 0x08;
inline constexpr std::uint32_t FaultFlags = InvalidFlag | ZeroDivideFlag | OverflowFlag;

template <typename T>
inline void Pin(T& value)
{
    asm volatile("" : "+m"(value)::"memory");
}

inline std::uint32_t ReadFlags()
{
    std::uint16_t status;
    std::uint32_t mxcsr;
    asm volatile("fnstsw %0" : "=am"(status)::"memory");
    asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
    return (status | mxcsr) & FaultFlags;
}

// Clears every exception flag (fault, underflow, inexact, denormal).
inline void ClearFlags()
{
    std::uint32_t mxcsr;
    asm volatile("fnclex" ::: "memory");
    asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
    mxcsr &= ~0x3Fu;
    asm volatile("ldmxcsr %0" ::"m"(mxcsr) : "memory");
}

// Clears the fault flags if any is up: after foreign code (a sink, a
// handler) that may have raised one. Reading is cheaper than clearing.
inline void ClearFaultFlags()
{
    if (ReadFlags() != 0)
        ClearFlags();
}

// The control settings of the model's mode: x87 control word 0x037F
// (extended precision, round to nearest, all masked), MXCSR 0x1F80 without
// its flag bits.
inline constexpr std::uint16_t ModelControlWord = 0x037F;
inline constexpr std::uint32_t ModelMxcsr = 0x1F80;

// Sets the model's mode again, with clear flags.
void ResetModelMode();

// After foreign code (a sink, a monitor, a math-error handler): whatever it
// did to the rounding mode, the precision or the flags, the model goes on in
// its own mode. Reading the settings is cheaper than setting them.
inline void RestoreModelMode()
{
    std::uint16_t control;
    std::uint32_t mxcsr;
    asm volatile("fnstcw %0" : "=m"(control)::"memory");
    asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
    if (control != ModelControlWord || (mxcsr & ~0x3Fu) != ModelMxcsr) [[unlikely]]
        ResetModelMode();
    else
        ClearFaultFlags();
}

// Clears the flags and throws the error for them. Where several are up, the
// first in program order wins; callers test after each faulting step, so at
// most one is up, and the order below only matters for a value that went
// through several faulting operations at once (invalid before division by
// zero before overflow).
[[noreturn]] void ThrowFault(std::uint32_t flags);

// Throws if the last pinned operations raised a fault.
inline void RaiseOnFault()
{
    if (const std::uint32_t flags = ReadFlags(); flags != 0) [[unlikely]]
        ThrowFault(flags);
}

// Pins a value and throws if computing it faulted.
template <typename T>
inline T Checked(T value)
{
    Pin(value);
    RaiseOnFault();
    return value;
}

// For the length of a public model call: the model's floating-point mode with
// clear flags. The caller's whole environment, flags included, comes back on
// exit, normal or by an error, so a call leaves no flag behind.
class ModelMode {
public:
    ModelMode();
    ~ModelMode();
    ModelMode(const ModelMode&) = delete;
    ModelMode& operator=(const ModelMode&) = delete;

private:
    std::fenv_t m_saved;
};

} // namespace cellsim::fp
