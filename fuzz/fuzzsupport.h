#pragma once
// Shared by the fuzz targets: a hostile caller's floating-point state, the
// check that a model call hands it back untouched, the model's extended
// numbers by their encoding, the expected shape of a formatted number, and
// the report of a broken property.
//
// The targets run on x86-64 (they set and read the x87 and SSE registers),
// with the model's Extended either the x87 unit's long double or, built with
// -DSOLARCELL_SOFT_EXTENDED=ON, the software type.

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "extended.h"

namespace fuzz {

using cellsim::Extended;

// An extended number's encoding: sign and biased exponent, and the 64-bit
// significand with its integer bit.
struct Encoding {
    std::uint64_t significand;
    std::uint16_t signExponent;
    bool operator==(const Encoding&) const = default;
};

inline Encoding EncodingOf(Extended x)
{
#if SOLARCELL_EXTENDED_IS_X87
    Encoding e {};
    std::memcpy(&e.significand, &x, 8);
    std::memcpy(&e.signExponent, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
    return e;
#else
    return {x.Significand(), x.SignExponent()};
#endif
}

inline Extended FromEncoding(const Encoding& e) { return cellsim::ExtendedFromBits(e.signExponent, e.significand); }

// The same encoding as the x87 unit's long double, for what only knows that
// type here (printf's %La, mpfr_set_ld).
inline long double ToLongDouble(Extended x)
{
    const Encoding e = EncodingOf(x);
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &e.significand, 8);
    std::memcpy(bytes + 8, &e.signExponent, 2);
    long double y;
    std::memcpy(&y, bytes, sizeof y);
    return y;
}

// Prints what broke and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(std::string_view property, std::string_view detail)
{
    std::fprintf(stderr, "\n*** property broken: %.*s\n%.*s\n", static_cast<int>(property.size()), property.data(),
        static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

// What a caller can see of the floating-point state. The x87 status word is
// compared on the C exception flags only: the denormal-operand flag is no C
// flag, and the C library's environment functions neither save nor restore
// it. With the software type the caller has its flags too.
struct FpState {
    std::uint16_t control; // x87 control word
    std::uint16_t status; // x87 status word & FE_ALL_EXCEPT
    std::uint32_t mxcsr; // whole: flags, masks, rounding, FTZ/DAZ
    std::uint32_t soft; // cellsim::SoftFlags
    bool operator==(const FpState&) const = default;
};

inline FpState ReadFpState()
{
    FpState s {};
    asm volatile("fnstcw %0" : "=m"(s.control)::"memory");
    asm volatile("fnstsw %0" : "=am"(s.status)::"memory");
    asm volatile("stmxcsr %0" : "=m"(s.mxcsr)::"memory");
    s.status &= FE_ALL_EXCEPT;
    s.soft = cellsim::SoftFlags::Read();
    return s;
}

inline std::string Describe(const FpState& s)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "x87 control %04x, x87 flags %02x, mxcsr %08x, software flags %02x", s.control,
        s.status, s.mxcsr, s.soft);
    return buffer;
}

// Sets the floating-point state of a caller from two input bytes, written to
// the registers directly so that no library function filters it:
//   a: bits 0-5 x87 flags (within FE_ALL_EXCEPT) and, with the software
//      type, its flags (the same bit positions), bits 6-7 rounding mode
//      (x87 and SSE alike);
//   b: bits 0-5 SSE flags, bits 6-7: 0 extended precision, 1 double
//      precision, 2 single precision, 3 extended precision with
//      flush-to-zero and denormals-are-zero.
// Every exception stays masked: an unmasked one would trap in the caller's
// own code, not in the model's.
inline void SetCallerState(std::uint8_t a, std::uint8_t b)
{
    static constexpr std::uint16_t PrecisionControl[4] = {0x300, 0x200, 0x000, 0x300};
    const unsigned rounding = a >> 6;
    const unsigned mode = b >> 6;
    const std::uint16_t control = static_cast<std::uint16_t>(0x007F | PrecisionControl[mode] | (rounding << 10));
    std::uint32_t mxcsr = 0x1F80 | (rounding << 13) | (b & 0x3Fu);
    if (mode == 3)
        mxcsr |= 0x8040;

    // fnstenv image: control word at 0, status word at 4.
    alignas(4) std::uint16_t env[14];
    asm volatile("fnstenv %0" : "=m"(env)::"memory");
    env[0] = control;
    env[2] = static_cast<std::uint16_t>((env[2] & ~0x3Fu) | (a & FE_ALL_EXCEPT));
    asm volatile("fldenv %0" ::"m"(env) : "memory");
    asm volatile("ldmxcsr %0" ::"m"(mxcsr) : "memory");
    cellsim::SoftFlags::Clear();
    if constexpr (cellsim::ExtendedInSoftware)
        cellsim::SoftFlags::Raise(a & (cellsim::SoftInvalidFlag | cellsim::SoftZeroDivideFlag | cellsim::SoftOverflowFlag));
}

// The state every process starts with: extended precision, round to nearest,
// all masked, no flags.
inline void SetDefaultState()
{
    std::fesetenv(FE_DFL_ENV);
    cellsim::SoftFlags::Clear();
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The group character that goes with a separator.
inline char GroupCharacter(char separator) { return separator == ',' ? '.' : ','; }

// Checks the shape of FormatNumber's text for the two program patterns and
// returns what is wrong, or an empty string:
//   "#0.###0":   -?(0|[1-9]d*)<sep>dddd with at most 18 integer digits;
//   "#,##0.###": -?(0|[1-9]d{0,2}(<group>ddd)*)(<sep>d{0,2}[1-9])?;
//   either:      -?[1-9](<sep>d*[1-9])?E[1-9]d* with at most 15 digits, or
//                "NAN", "INF", "-INF".
// A text that shows zero never has a minus sign. The separator is neither a
// digit nor "-" nor a letter.
inline std::string CheckNumberShape(std::string_view text, bool figure, char separator)
{
    if (text == "NAN" || text == "INF" || text == "-INF")
        return {};
    std::string_view rest = text;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative)
        rest.remove_prefix(1);
    if (rest.empty() || !IsDigit(rest.front()))
        return "no digit where the number begins";

    if (const auto e = rest.find('E'); e != std::string_view::npos) {
        const std::string_view mantissa = rest.substr(0, e);
        const std::string_view exponent = rest.substr(e + 1);
        if (exponent.empty() || exponent.front() == '0')
            return "exponent empty or with a leading zero";
        for (const char c : exponent)
            if (!IsDigit(c))
                return "exponent not a run of digits";
        if (mantissa.front() == '0')
            return "exponent form with a leading zero";
        std::size_t digits = 1;
        if (mantissa.size() > 1) {
            if (mantissa[1] != separator || mantissa.size() < 3)
                return "exponent form: separator missing or not followed by digits";
            for (const char c : mantissa.substr(2))
                if (!IsDigit(c))
                    return "exponent form: not a digit after the separator";
            if (mantissa.back() == '0')
                return "exponent form with a trailing zero";
            digits += mantissa.size() - 2;
        }
        if (digits > 15)
            return "exponent form with more than 15 digits";
        return {};
    }

    const auto point = rest.find(separator);
    const std::string_view integer = rest.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view {} : rest.substr(point + 1);
    if (point != std::string_view::npos && fraction.empty())
        return "separator without decimals";
    for (const char c : fraction)
        if (!IsDigit(c))
            return "not a digit among the decimals";

    std::size_t integerDigits = 0;
    bool allZero = true;
    if (figure) {
        for (const char c : integer)
            if (!IsDigit(c))
                return "not a digit in the integer part";
        integerDigits = integer.size();
        if (fraction.size() != 4)
            return "not exactly four decimals";
    } else {
        const char group = GroupCharacter(separator);
        // Groups of three from the right; the leftmost holds one to three.
        std::size_t run = 0;
        for (std::size_t k = integer.size(); k-- > 0;) {
            if (integer[k] == group) {
                if (run != 3 || k == 0)
                    return "digit groups not of three";
                run = 0;
            } else if (IsDigit(integer[k])) {
                ++run;
                ++integerDigits;
            } else {
                return "not a digit or group character in the integer part";
            }
        }
        if (run == 0 || run > 3)
            return "leftmost digit group empty or too long";
        if (fraction.size() > 3)
            return "more than three decimals";
        if (!fraction.empty() && fraction.back() == '0')
            return "decimals with a trailing zero";
    }
    if (integerDigits > 1 && integer.front() == '0')
        return "integer part with a leading zero";
    if (integerDigits > 18)
        return "more than 18 integer digits";
    for (const char c : rest)
        if (IsDigit(c) && c != '0')
            allZero = false;
    if (negative && allZero)
        return "minus sign on a text that shows zero";
    return {};
}

inline std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace fuzz
