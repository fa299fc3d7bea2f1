#pragma once
// SoftExtended against the x87 unit, operation by operation: the operands
// (edges crossed pairwise, then a random sample drawn towards the places
// where rounding, overflow, subnormals and NaN rules act), each operation
// done in software and on the hardware from the same bits, and the results
// compared. Shared by the unit test and the long run of tools/softcheck.
//
// What is compared: every one of the 80 bits of an extended result, NaN
// payloads included (the model only asks whether a value is a NaN, but the
// payload rules are cheap to match, so a difference in them is a finding
// too); all 64 bits of a double or integer result; the truth value of a
// comparison; frexp's exponent; and the fault flags (invalid, division by
// zero, overflow) that the operation raised from clear flags.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "softextended.h"
#if defined(__x86_64__)
#include "fpenv.h"
#define SOFTCOMPARE_HAS_X87 1
#endif

namespace softcompare {

using cellsim::SoftExtended;

#if SOFTCOMPARE_HAS_X87
static_assert(cellsim::SoftInvalidFlag == cellsim::fp::InvalidFlag);
static_assert(cellsim::SoftZeroDivideFlag == cellsim::fp::ZeroDivideFlag);
static_assert(cellsim::SoftOverflowFlag == cellsim::fp::OverflowFlag);
#endif

enum class Op {
    Add,
    Subtract,
    Multiply,
    Divide,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    FromDouble,
    ToDouble,
    FromInt64,
    FromUInt64,
    ToInt64,
    RoundToInteger,
    Frexp,
};
inline constexpr int OpCount = static_cast<int>(Op::Frexp) + 1;

inline const char* Name(Op op)
{
    static const char* const names[OpCount] = {"add", "subtract", "multiply", "divide", "==", "!=",
                                               "<", "<=", ">", ">=", "from double", "to double",
                                               "from int64", "from uint64", "to int64", "nearbyint", "frexp"};
    return names[static_cast<int>(op)];
}

// An extended encoding; for operations on doubles and integers, Significand
// holds the operand's 64 bits.
struct Bits {
    std::uint16_t SignExponent = 0;
    std::uint64_t Significand = 0;
};

struct Outcome {
    Bits Result;
    std::int32_t Exponent = 0; // frexp's
    std::uint32_t Flags = 0;
    bool operator==(const Outcome& o) const
    {
        return Result.SignExponent == o.Result.SignExponent && Result.Significand == o.Result.Significand &&
               Exponent == o.Exponent && Flags == o.Flags;
    }
};

inline long double ToHardware(Bits b)
{
    long double x = 0;
    std::memcpy(&x, &b.Significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &b.SignExponent, 2);
    return x;
}

inline Bits FromHardware(long double x)
{
    Bits b;
    std::memcpy(&b.Significand, &x, 8);
    std::memcpy(&b.SignExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return b;
}

inline Bits FromSoft(SoftExtended x) { return {x.SignExponent(), x.Significand()}; }
inline SoftExtended ToSoft(Bits b) { return SoftExtended::FromBits(b.SignExponent, b.Significand); }

inline Bits Raw(std::uint64_t bits) { return {0, bits}; }
inline double AsDouble(Bits b)
{
    double d;
    std::memcpy(&d, &b.Significand, 8);
    return d;
}
inline Bits FromDouble(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return Raw(u);
}

inline bool IsArithmetic(Op op) { return op <= Op::Divide; }
inline bool IsComparison(Op op) { return op >= Op::Equal && op <= Op::GreaterEqual; }
inline bool IsBinary(Op op) { return op <= Op::GreaterEqual; }
inline bool ProducesExtended(Op op)
{
    return IsArithmetic(op) || op == Op::FromDouble || op == Op::FromInt64 || op == Op::FromUInt64 ||
           op == Op::RoundToInteger || op == Op::Frexp;
}

#if SOFTCOMPARE_HAS_X87
// The x87 unit, from clear flags. The operands are read through volatile
// objects after the flags are cleared, and the result is pinned before they
// are read, so the compiler can neither fold nor move the operation.
inline Outcome Hardware(Op op, Bits a, Bits b)
{
    using cellsim::fp::x87::Pin;
    volatile long double va = ToHardware(a);
    volatile long double vb = ToHardware(b);
    volatile double vd = AsDouble(a);
    volatile std::int64_t vi = static_cast<std::int64_t>(a.Significand);
    volatile std::uint64_t vu = a.Significand;
    Outcome out;
    cellsim::fp::x87::ClearFlags();
    const auto extended = [&](long double r) {
        Pin(r);
        out.Result = FromHardware(r);
    };
    const auto truth = [&](bool r) {
        Pin(r);
        out.Result = Raw(r);
    };
    switch (op) {
    case Op::Add: extended(va + vb); break;
    case Op::Subtract: extended(va - vb); break;
    case Op::Multiply: extended(va * vb); break;
    case Op::Divide: extended(va / vb); break;
    case Op::Equal: truth(va == vb); break;
    case Op::NotEqual: truth(va != vb); break;
    case Op::Less: truth(va < vb); break;
    case Op::LessEqual: truth(va <= vb); break;
    case Op::Greater: truth(va > vb); break;
    case Op::GreaterEqual: truth(va >= vb); break;
    case Op::FromDouble: extended(static_cast<long double>(vd)); break;
    case Op::ToDouble: {
        double r = static_cast<double>(va);
        Pin(r);
        out.Result = FromDouble(r);
        break;
    }
    case Op::FromInt64: extended(static_cast<long double>(vi)); break;
    case Op::FromUInt64: extended(static_cast<long double>(vu)); break;
    case Op::ToInt64: {
        // fisttp: truncation whatever the rounding mode, as a C++ conversion
        // (which g++ makes with fistp under a truncating control word).
        const long double x = va;
        std::int64_t r;
        asm volatile("fisttpll %0" : "=m"(r) : "t"(x) : "st");
        out.Result = Raw(static_cast<std::uint64_t>(r));
        break;
    }
    case Op::RoundToInteger: {
        long double x = va;
        asm volatile("frndint" : "+t"(x));
        extended(x);
        break;
    }
    case Op::Frexp: {
        int e = 0;
        extended(frexpl(va, &e));
        out.Exponent = e;
        break;
    }
    }
    out.Flags = cellsim::fp::x87::ReadFlags();
    cellsim::fp::x87::ClearFlags();
    return out;
}
#endif

inline Outcome Software(Op op, Bits a, Bits b)
{
    const SoftExtended x = ToSoft(a);
    const SoftExtended y = ToSoft(b);
    Outcome out;
    cellsim::SoftFlags::Clear();
    switch (op) {
    case Op::Add: out.Result = FromSoft(x + y); break;
    case Op::Subtract: out.Result = FromSoft(x - y); break;
    case Op::Multiply: out.Result = FromSoft(x * y); break;
    case Op::Divide: out.Result = FromSoft(x / y); break;
    case Op::Equal: out.Result = Raw(x == y); break;
    case Op::NotEqual: out.Result = Raw(x != y); break;
    case Op::Less: out.Result = Raw(x < y); break;
    case Op::LessEqual: out.Result = Raw(x <= y); break;
    case Op::Greater: out.Result = Raw(x > y); break;
    case Op::GreaterEqual: out.Result = Raw(x >= y); break;
    case Op::FromDouble: out.Result = FromSoft(SoftExtended(AsDouble(a))); break;
    case Op::ToDouble: out.Result = FromDouble(static_cast<double>(x)); break;
    case Op::FromInt64: out.Result = FromSoft(SoftExtended(static_cast<std::int64_t>(a.Significand))); break;
    case Op::FromUInt64: out.Result = FromSoft(SoftExtended(a.Significand)); break;
    case Op::ToInt64: out.Result = Raw(static_cast<std::uint64_t>(x.ToInt64())); break;
    case Op::RoundToInteger: out.Result = FromSoft(nearbyint(x)); break;
    case Op::Frexp: {
        int e = 0;
        out.Result = FromSoft(frexp(x, &e));
        out.Exponent = e;
        break;
    }
    }
    out.Flags = cellsim::SoftFlags::Read();
    cellsim::SoftFlags::Clear();
    return out;
}

inline std::string Text(Op op, Bits b)
{
    char buffer[64];
    if (IsBinary(op) || op == Op::ToDouble || op == Op::ToInt64 || op == Op::RoundToInteger || op == Op::Frexp)
        std::snprintf(buffer, sizeof buffer, "%04x:%016" PRIx64, b.SignExponent, b.Significand);
    else
        std::snprintf(buffer, sizeof buffer, "%016" PRIx64, b.Significand);
    return buffer;
}

inline std::string Text(const Outcome& o)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04x:%016" PRIx64 " e=%d flags=%x", o.Result.SignExponent,
                  o.Result.Significand, o.Exponent, o.Flags);
    return buffer;
}

struct Tally {
    std::uint64_t Count[OpCount] = {};
    std::uint64_t Mismatches[OpCount] = {};
    // What the hardware did, to show that the sample reaches the edges.
    std::uint64_t InvalidCount[OpCount] = {};
    std::uint64_t ZeroDivideCount[OpCount] = {};
    std::uint64_t OverflowCount[OpCount] = {};
    std::uint64_t SubnormalCount[OpCount] = {}; // extended results below the normal range, zero excluded
    std::vector<std::string> Examples; // the first few mismatches, readable

    std::uint64_t TotalCount() const
    {
        std::uint64_t n = 0;
        for (const std::uint64_t c : Count)
            n += c;
        return n;
    }
    std::uint64_t TotalMismatches() const
    {
        std::uint64_t n = 0;
        for (const std::uint64_t c : Mismatches)
            n += c;
        return n;
    }
};

inline constexpr std::size_t MaxExamples = 20;

constexpr int Bias = SoftExtended::ExponentBias;
constexpr std::uint64_t IntegerBit = SoftExtended::IntegerBit;
constexpr std::uint64_t Ones = ~std::uint64_t{0};

#if SOFTCOMPARE_HAS_X87
inline bool IsUnsupported(Bits b) { return (b.SignExponent & 0x7FFF) != 0 && (b.Significand & IntegerBit) == 0; }

inline void Check(Op op, Bits a, Bits b, Tally& tally)
{
    // frexp's reference is the C library's, not an x87 instruction, and it
    // reads encodings the unit rejects as numbers.
    if (op == Op::Frexp && IsUnsupported(a))
        return;
    const Outcome soft = Software(op, a, b);
    const Outcome hard = Hardware(op, a, b);
    const int k = static_cast<int>(op);
    ++tally.Count[k];
    tally.InvalidCount[k] += (hard.Flags & cellsim::SoftInvalidFlag) != 0;
    tally.ZeroDivideCount[k] += (hard.Flags & cellsim::SoftZeroDivideFlag) != 0;
    tally.OverflowCount[k] += (hard.Flags & cellsim::SoftOverflowFlag) != 0;
    tally.SubnormalCount[k] += ProducesExtended(op) && (hard.Result.SignExponent & 0x7FFF) == 0 &&
                               hard.Result.Significand != 0;
    if (soft == hard) [[likely]]
        return;
    ++tally.Mismatches[k];
    if (tally.Examples.size() < MaxExamples) {
        char line[256];
        std::snprintf(line, sizeof line, "%s %s%s%s: soft %s, x87 %s", Name(op), Text(op, a).c_str(),
                      IsBinary(op) ? " " : "", IsBinary(op) ? Text(op, b).c_str() : "", Text(soft).c_str(),
                      Text(hard).c_str());
        tally.Examples.push_back(line);
    }
}
#endif


inline Bits Extended(bool negative, int exponent, std::uint64_t significand)
{
    return {static_cast<std::uint16_t>(exponent | (negative ? 0x8000 : 0)), significand};
}

// Positive extended edge values; each is also taken negated.
inline std::vector<Bits> ExtendedEdges()
{
    std::vector<Bits> v;
    const auto add = [&](int e, std::uint64_t s) { v.push_back(Extended(false, e, s)); };
    // Zero and subnormals: smallest, largest, the tie patterns in between.
    add(0, 0);
    add(0, 1);
    add(0, 2);
    add(0, 3);
    add(0, IntegerBit >> 1);
    add(0, (IntegerBit >> 1) + 1);
    add(0, IntegerBit - 1);
    // Normal numbers at one significand pattern each: the power of two, one
    // ulp above, the largest, one ulp below that, a half-way pattern.
    const std::uint64_t patterns[] = {IntegerBit, IntegerBit + 1, Ones, Ones - 1, IntegerBit | (IntegerBit >> 1),
                                      0xAAAAAAAAAAAAAAAB};
    // Exponents: the bottom of the range, around 1 (where the ties of sums
    // of ordinary numbers fall), around the double range's ends, the square
    // roots of the extremes (products and quotients at the edges), and the
    // top of the range.
    const int exponents[] = {1,        2,        64,        Bias - 8192, Bias - 8191, Bias - 1075, Bias - 1074,
                             Bias - 1022, Bias - 129, Bias - 128, Bias - 65, Bias - 64, Bias - 63, Bias - 1,
                             Bias,     Bias + 1, Bias + 63, Bias + 64,   Bias + 1023, Bias + 1024, Bias + 8191,
                             Bias + 8192, 0x7FFD, 0x7FFE};
    for (const int e : exponents)
        for (const std::uint64_t s : patterns)
            add(e, s);
    // Doubles' extremes and ties of the rounding to double: 1 + 2^-53
    // (a tie), the largest double plus half its ulp (a tie that overflows).
    add(Bias, IntegerBit | (std::uint64_t{1} << 10));
    add(Bias, IntegerBit | (std::uint64_t{3} << 10));
    add(Bias + 1023, Ones << 11);
    add(Bias + 1023, (Ones << 11) | (std::uint64_t{1} << 10));
    add(Bias + 1023, (Ones << 11) | ((std::uint64_t{1} << 10) - 1));
    add(Bias - 1075, IntegerBit | 1);
    // Infinity; quiet and signalling NaNs with different payloads; the
    // default NaN's pattern.
    add(0x7FFF, IntegerBit);
    add(0x7FFF, IntegerBit | (IntegerBit >> 1));
    add(0x7FFF, IntegerBit | (IntegerBit >> 1) | 5);
    add(0x7FFF, IntegerBit | 1);
    add(0x7FFF, IntegerBit | 7);
    // Encodings the unit does not support, and a pseudo-denormal.
    add(Bias, IntegerBit >> 1);
    add(0x7FFF, 0);
    add(0x7FFF, IntegerBit >> 1);
    add(0, IntegerBit | 1);
    const std::size_t positive = v.size();
    for (std::size_t i = 0; i < positive; ++i)
        v.push_back({static_cast<std::uint16_t>(v[i].SignExponent | 0x8000), v[i].Significand});
    return v;
}

inline std::vector<std::uint64_t> DoubleEdges()
{
    std::vector<std::uint64_t> v;
    const std::uint64_t positive[] = {
        0,                     // 0
        1,                     // smallest subnormal
        0x000FFFFFFFFFFFFF,    // largest subnormal
        0x0008000000000000,    // a subnormal with one bit
        0x0010000000000000,    // smallest normal
        0x3FF0000000000000,    // 1
        0x3FF0000000000001,    // 1 + ulp
        0x3FEFFFFFFFFFFFFF,    // 1 − ulp/2
        0x7FEFFFFFFFFFFFFF,    // largest finite
        0x7FF0000000000000,    // ∞
        0x7FF8000000000000,    // quiet NaN
        0x7FFC000000000001,    // quiet NaN with payload
        0x7FF0000000000001,    // signalling NaN
        0x7FF4000000000000,    // signalling NaN, high payload
    };
    for (const std::uint64_t u : positive) {
        v.push_back(u);
        v.push_back(u | (std::uint64_t{1} << 63));
    }
    return v;
}

inline std::vector<std::uint64_t> IntegerEdges()
{
    std::vector<std::uint64_t> v = {0, 1, 2, 3, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0x8000000000000001,
                                    Ones, Ones - 1, 0x00000000FFFFFFFF, 0x0000000100000000};
    return v;
}

#if SOFTCOMPARE_HAS_X87
// Every edge operation: unary ones over their edges, binary ones over all
// pairs of extended edges.
inline void CheckEdges(Op op, Tally& tally)
{
    const std::vector<Bits> extended = ExtendedEdges();
    switch (op) {
    case Op::FromDouble:
        for (const std::uint64_t u : DoubleEdges())
            Check(op, Raw(u), {}, tally);
        return;
    case Op::FromInt64:
    case Op::FromUInt64:
        for (const std::uint64_t u : IntegerEdges())
            Check(op, Raw(u), {}, tally);
        return;
    case Op::ToDouble:
    case Op::ToInt64:
    case Op::RoundToInteger:
    case Op::Frexp:
        for (const Bits& a : extended)
            Check(op, a, {}, tally);
        // Edges of the rounding to integers: k + 1/2 and one ulp either side.
        for (int e = Bias - 2; e <= Bias + 64; ++e)
            for (const std::uint64_t s : {IntegerBit, IntegerBit | (IntegerBit >> 1), Ones, IntegerBit | 1})
                for (const bool negative : {false, true})
                    Check(op, Extended(negative, e, s), {}, tally);
        return;
    default:
        for (const Bits& a : extended)
            for (const Bits& b : extended)
                Check(op, a, b, tally);
        return;
    }
}
#endif

// Random operands, drawn towards the interesting places. Every draw is its
// own statement, so that the sample is the same whatever order a compiler
// evaluates function arguments in.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_random(seed) {}

    std::uint64_t Word() { return m_random(); }
    int Below(int n) { return static_cast<int>(m_random() % static_cast<std::uint64_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }

    // A significand with its integer bit set: random, or with a run of
    // equal low bits (ties and carries when rounded), or a few bits only.
    std::uint64_t Significand()
    {
        std::uint64_t s = Word();
        switch (Below(6)) {
        case 0: { // low bits all zero
            const int n = Between(1, 63);
            s &= Ones << n;
            break;
        }
        case 1: { // low bits all one
            const int n = Between(1, 63);
            s |= ~(Ones << n);
            break;
        }
        case 2: // a half-way pattern below a random point
            s = (s & (Ones << 12)) | (std::uint64_t{1} << 11);
            break;
        case 3: // short significands: exact products and sums
            s &= Ones << Between(32, 63);
            break;
        default:
            break;
        }
        return s | IntegerBit;
    }

    // Infinity, NaNs, zeros, subnormals, unsupported encodings.
    Bits Special()
    {
        const bool negative = Below(2) != 0;
        switch (Below(8)) {
        case 0: return Extended(negative, 0x7FFF, IntegerBit);
        case 1: return Extended(negative, 0x7FFF, IntegerBit | (IntegerBit >> 1) | (Word() >> 2)); // quiet NaN
        case 2: return Extended(negative, 0x7FFF, IntegerBit | ((Word() >> 2) | 1)); // signalling NaN
        case 3: return Extended(negative, 0, 0);
        case 4: { // unsupported, or a subnormal
            const int exponent = Below(0x7FFF);
            return Extended(negative, exponent, Word() >> 1);
        }
        default: return Extended(negative, 0, Word() >> Between(1, 63)); // subnormal
        }
    }

    Bits Number(int exponent)
    {
        const bool negative = Below(2) != 0;
        if (exponent < 1)
            return Extended(negative, 0, Significand() >> std::min(63, 1 - exponent));
        return Extended(negative, std::min(exponent, 0x7FFE), Significand());
    }

    int AnyExponent()
    {
        switch (Below(4)) {
        case 0: return Between(1, 0x7FFE);
        case 1: return Between(Bias - 80, Bias + 80);
        case 2: return Between(1, 80);
        default: return Between(0x7FFE - 80, 0x7FFE);
        }
    }

    void Pair(Op op, Bits& a, Bits& b)
    {
        if (Below(50) == 0) {
            a = Special();
            b = Below(2) ? Special() : Number(AnyExponent());
            if (Below(2)) {
                const Bits t = a;
                a = b;
                b = t;
            }
            return;
        }
        const int ea = AnyExponent();
        int eb;
        if (op == Op::Multiply || op == Op::Divide) {
            // The result's exponent near an edge: the top, the normal
            // boundary, the end of the subnormals, or anywhere.
            const int targets[] = {0x7FFE, 1, -63, Bias};
            const int centre = targets[Below(4)];
            const int target = centre + Between(-3, 3);
            eb = op == Op::Multiply ? target - ea + Bias : ea - target + Bias;
        } else {
            // Sums: exponents within the significand's reach of each other.
            eb = ea + Between(-130, 130);
        }
        if (eb < 1 || eb > 0x7FFE)
            eb = AnyExponent();
        a = Number(ea);
        b = Number(eb);
        if (Below(16) == 0)
            b = a; // equal operands: exact zeros, comparisons' equality
        else if (Below(16) == 0)
            b = {a.SignExponent, a.Significand + static_cast<std::uint64_t>(Between(-2, 2))};
    }

    Bits Unary(Op op)
    {
        if (Below(50) == 0)
            return Special();
        switch (op) {
        case Op::FromDouble: {
            std::uint64_t u = Word();
            const int choice = Below(4);
            if (choice == 0)
                u &= 0x800FFFFFFFFFFFFF; // subnormal
            else if (choice == 1)
                u |= 0x7FF0000000000000; // NaN or ∞
            return Raw(u);
        }
        case Op::FromInt64:
        case Op::FromUInt64:
            return Raw(Word() >> Below(64));
        case Op::ToDouble: {
            // Around the double range's ends and its subnormals, with the
            // patterns that decide the rounding to 53 bits in the low bits.
            const int centres[] = {Bias + 1023, Bias - 1022, Bias - 1074, Bias};
            const int centre = centres[Below(4)];
            const int e = centre + Between(-60, 3);
            std::uint64_t s = Significand();
            const std::uint64_t lows[] = {0x400, 0x3FF, 0x401, 0, 0x7FF};
            if (Below(2))
                s = (s & (Ones << 11)) | lows[Below(5)];
            return Extended(Below(2) != 0, e, s);
        }
        case Op::ToInt64:
        case Op::RoundToInteger:
            return Number(Between(Bias - 3, Bias + 65));
        default:
            return Number(AnyExponent());
        }
    }

private:
    std::mt19937_64 m_random;
};

#if SOFTCOMPARE_HAS_X87
inline void CheckRandom(Op op, std::uint64_t n, std::uint64_t seed, Tally& tally)
{
    Generator generator(seed);
    for (std::uint64_t i = 0; i < n; ++i) {
        Bits a, b;
        if (IsBinary(op))
            generator.Pair(op, a, b);
        else
            a = generator.Unary(op);
        Check(op, a, b, tally);
    }
}
#endif

} // namespace softcompare
