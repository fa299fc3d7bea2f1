#pragma once
// Floating-point mode and fault detection.
//
// Extended numbers are the x87 80-bit format (extended.h). All model
// arithmetic runs with every exception masked, round to nearest, 64-bit
// significand; a fault shows as a status flag, and the code tests the flags
// right after each operation that can fault. This header is the one place
// that turns a flag into an error, and the one place that knows where the
// flags live: in the x87 status word and MXCSR when Extended is the x87
// unit's long double, in SoftFlags when it is the software type.
//
// On the x87 unit the compiler does not model the status flags as an effect
// of an operation, so it may move an operation past the flag test (g++ 12
// does so at -O2 with an x87 division and a store to double). Pin() stops
// that: it forces the value through memory inside an empty volatile asm, and
// ReadFlags() is a volatile asm too, so the operation, the store that rounds
// it and the test stay in program order. The software type writes its flags
// as an ordinary object, which the compiler keeps in order by itself: Pin()
// is empty there.

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "extended.h"

#if defined(__FAST_MATH__)
#error "the model needs IEEE semantics: build without -ffast-math"
#endif
static_assert(__FLT_EVAL_METHOD__ == 0, "double arithmetic must not carry excess precision");

namespace cellsim::fp {

// Status bits, the same positions in the x87 status word, in MXCSR and in
// SoftFlags.
//
// The faults are those of the extended arithmetic: the x87 status word, or
// SoftFlags. The double (SSE) arithmetic around it is exact or compares, so
// its flags in MXCSR are not the model's: reading MXCSR (stmxcsr, about as
// slow as a division) after every checked step cost a third of a sweep, and
// the software type could not see those flags anyway.
inline constexpr std::uint32_t InvalidFlag = 0x01;
inline constexpr std::uint32_t ZeroDivideFlag = 0x04;
inline constexpr std::uint32_t OverflowFlag = 0x08;
inline constexpr std::uint32_t FaultFlags = InvalidFlag | ZeroDivideFlag | OverflowFlag;
static_assert(SoftInvalidFlag == InvalidFlag && SoftZeroDivideFlag == ZeroDivideFlag &&
              SoftOverflowFlag == OverflowFlag);

#if defined(__x86_64__)
// The x87 unit and SSE, wherever they exist (the x87 exponential uses them in
// either build on x86-64).
namespace x87 {

template <typename T>
inline void Pin(T& value)
{
    asm volatile("" : "+m"(value)::"memory");
}

// The fault flags of the x87 status word.
inline std::uint32_t ReadFlags()
{
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=am"(status)::"memory");
    return status & FaultFlags;
}

// Clears every x87 exception flag (fault, underflow, inexact, denormal).
inline void ClearFlags() { asm volatile("fnclex" ::: "memory"); }

// The control settings of the model's mode: x87 control word 0x037F
// (extended precision, round to nearest, all masked), MXCSR 0x1F80 without
// its flag bits.
inline constexpr std::uint16_t ModelControlWord = 0x037F;
inline constexpr std::uint32_t ModelMxcsr = 0x1F80;

// Whether the control settings are the model's (MXCSR's flag bits aside).
inline bool InModelMode()
{
    std::uint16_t control;
    std::uint32_t mxcsr;
    asm volatile("fnstcw %0" : "=m"(control)::"memory");
    asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
    return control == ModelControlWord && (mxcsr & ~0x3Fu) == ModelMxcsr;
}

} // namespace x87
#elif SOLARCELL_EXTENDED_IS_X87
#error "the x87 extended number needs x86-64"
#endif

// Whether the double arithmetic around the software type runs in the model's
// mode: round to nearest, subnormals kept, no traps (the default environment).
inline bool DoublesInModelMode()
{
#if defined(__x86_64__)
    std::uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
    return (mxcsr & ~0x3Fu) == x87::ModelMxcsr;
#elif defined(__aarch64__)
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr)::"memory");
    return fpcr == 0;
#else
    return std::fegetround() == FE_TONEAREST;
#endif
}

#if SOLARCELL_EXTENDED_IS_X87

template <typename T>
inline void Pin(T& value)
{
    x87::Pin(value);
}

inline std::uint32_t ReadFlags() { return x87::ReadFlags(); }

// Clears every exception flag (fault, underflow, inexact, denormal).
inline void ClearFlags() { x87::ClearFlags(); }

// Whether the hardware runs in the model's mode (the flags aside).
inline bool InModelMode() { return x87::InModelMode(); }

#else

template <typename T>
inline void Pin(T&)
{
}

inline std::uint32_t ReadFlags() { return SoftFlags::Read(); }

inline void ClearFlags() { SoftFlags::Clear(); }

// The software type has one mode; the doubles around it have theirs.
inline bool InModelMode() { return DoublesInModelMode(); }

#endif

// Clears the fault flags if any is up: after foreign code (a sink, a
// handler) that may have raised one. Reading is cheaper than clearing.
inline void ClearFaultFlags()
{
    if (ReadFlags() != 0)
        ClearFlags();
}

// Sets the model's mode again, with clear flags.
void ResetModelMode();

// After foreign code (a sink, a monitor, a math-error handler): whatever it
// did to the rounding mode, the precision or the flags, the model goes on in
// its own mode. Reading the settings is cheaper than setting them.
inline void RestoreModelMode()
{
    if (!InModelMode()) [[unlikely]]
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

// x rounded to double; throws if the rounding faulted. A rounding to double
// faults only by overflow, which gives ±∞, or on a signalling NaN, which
// gives a NaN: a finite result needs no look at the flags (reading them waits
// for every x87 operation in flight). For an x whose own computation cannot
// fault, or was checked.
inline double CheckedToDouble(Extended x)
{
    double d = static_cast<double>(x);
    if (!std::isfinite(d)) [[unlikely]] {
        Pin(d);
        RaiseOnFault();
    }
    return d;
}

// For the length of a public model call: the model's floating-point mode with
// clear flags. The caller's whole environment, flags included (the software
// type's too), comes back on exit, normal or by an error, so a call leaves no
// flag behind.
class ModelMode {
public:
    ModelMode();
    ~ModelMode();
    ModelMode(const ModelMode&) = delete;
    ModelMode& operator=(const ModelMode&) = delete;

private:
    std::fenv_t m_saved;
#if !SOLARCELL_EXTENDED_IS_X87
    std::uint32_t m_savedSoftFlags;
#endif
};

} // namespace cellsim::fp
