#include "decimalparse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace cellsim::fit {

namespace {

// Significant digits kept. A value halfway between two doubles has at most
// 767 significant digits (the longest lies between two subnormals), so 800
// digits and a sticky digit for the rest decide every rounding.
constexpr int KeptDigits = 800;

// The parsed text: value = (digits as an integer, then a '1' when sticky)
// × 10^exponent.
struct DecimalText {
    bool negative = false;
    char digits[KeptDigits + 1];
    int count = 0;             // significant digits kept, no leading zeros
    bool sticky = false;       // a nonzero digit beyond the kept ones
    std::int64_t exponent = 0; // of the last kept digit
};

// A written exponent beyond this only says "overflow" or "zero"; clamping
// keeps the sum with the digits' shift (bounded by the text's length) in
// range.
constexpr std::int64_t ExponentClamp = 1000000000000000; // 10^15

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Scan(std::string_view text, char decimalMark, DecimalText& d)
{
    std::size_t k = 0;
    const std::size_t n = text.size();
    if (k < n && (text[k] == '+' || text[k] == '-')) {
        d.negative = text[k] == '-';
        ++k;
    }
    bool anyDigit = false;
    bool afterMark = false;
    // Every digit after the mark moves the exponent down; every digit beyond
    // the kept ones moves it up.
    std::int64_t shift = 0;
    for (; k < n; ++k) {
        const char c = text[k];
        if (IsDigit(c)) {
            anyDigit = true;
            if (afterMark)
                --shift;
            if (d.count == 0 && c == '0')
                continue;
            if (d.count < KeptDigits) {
                d.digits[d.count++] = c;
            } else {
                // A dropped digit scales the kept ones up by ten.
                if (c != '0')
                    d.sticky = true;
                ++shift;
            }
        } else if (c == decimalMark && !afterMark) {
            afterMark = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    std::int64_t written = 0;
    if (k < n) {
        if (text[k] != 'e' && text[k] != 'E')
            return false;
        ++k;
        bool negativeExponent = false;
        if (k < n && (text[k] == '+' || text[k] == '-')) {
            negativeExponent = text[k] == '-';
            ++k;
        }
        if (k == n)
            return false;
        for (; k < n; ++k) {
            if (!IsDigit(text[k]))
                return false;
            if (written < ExponentClamp)
                written = written * 10 + (text[k] - '0');
        }
        if (negativeExponent)
            written = -written;
    }
    d.exponent = shift + written;
    // Trailing zeros of the kept digits only move the exponent (with a
    // sticky digit behind them they are significant).
    if (!d.sticky) {
        while (d.count > 0 && d.digits[d.count - 1] == '0') {
            --d.count;
            ++d.exponent;
        }
    } else {
        d.digits[d.count++] = '1';
        --d.exponent;
    }
    return true;
}

// An unsigned integer of up to Capacity 32-bit limbs, least significant
// first: enough for 10^1130 shifted by 64 bits (the largest quotient's
// dividend, see Divide below).
class Big {
public:
    static constexpr int Capacity = 132;

    Big() = default;
    explicit Big(std::uint64_t v)
    {
        while (v != 0) {
            m_limb[m_size++] = static_cast<std::uint32_t>(v);
            v >>= 32;
        }
    }

    bool IsZero() const { return m_size == 0; }

    // this = this × factor + addend
    void MultiplyAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (int k = 0; k < m_size; ++k) {
            const std::uint64_t t = static_cast<std::uint64_t>(m_limb[k]) * factor + carry;
            m_limb[k] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0)
            m_limb[m_size++] = static_cast<std::uint32_t>(carry);
    }

    void MultiplyByPowerOfTen(std::int64_t e)
    {
        for (; e >= 9; e -= 9)
            MultiplyAdd(1000000000u, 0);
        static constexpr std::uint32_t small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (e > 0)
            MultiplyAdd(small[e], 0);
    }

    int BitLength() const
    {
        if (m_size == 0)
            return 0;
        const std::uint64_t top = m_limb[m_size - 1];
        int bits = 0;
        while ((top >> bits) != 0)
            ++bits;
        return (m_size - 1) * 32 + bits;
    }

    void ShiftLeft(int bits)
    {
        if (m_size == 0 || bits == 0)
            return;
        const int limbs = bits / 32;
        const int rest = bits % 32;
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (int k = 0; k < m_size; ++k) {
                const std::uint32_t v = m_limb[k];
                m_limb[k] = (v << rest) | carry;
                carry = v >> (32 - rest);
            }
            if (carry != 0)
                m_limb[m_size++] = carry;
        }
        if (limbs != 0) {
            for (int k = m_size - 1; k >= 0; --k)
                m_limb[k + limbs] = m_limb[k];
            for (int k = 0; k < limbs; ++k)
                m_limb[k] = 0;
            m_size += limbs;
        }
    }

    void ShiftRightOne()
    {
        for (int k = 0; k < m_size; ++k) {
            const std::uint32_t next = k + 1 < m_size ? m_limb[k + 1] : 0;
            m_limb[k] = (m_limb[k] >> 1) | (next << 31);
        }
        Trim();
    }

    friend int Compare(const Big& a, const Big& b)
    {
        if (a.m_size != b.m_size)
            return a.m_size < b.m_size ? -1 : 1;
        for (int k = a.m_size - 1; k >= 0; --k)
            if (a.m_limb[k] != b.m_limb[k])
                return a.m_limb[k] < b.m_limb[k] ? -1 : 1;
        return 0;
    }

    // this -= b, for this ≥ b.
    void Subtract(const Big& b)
    {
        std::uint32_t borrow = 0;
        for (int k = 0; k < m_size; ++k) {
            const std::uint64_t sub = static_cast<std::uint64_t>(k < b.m_size ? b.m_limb[k] : 0) + borrow;
            const std::uint64_t v = m_limb[k];
            m_limb[k] = static_cast<std::uint32_t>(v - sub);
            borrow = v < sub ? 1 : 0;
        }
        Trim();
    }

    // this / divisor when the quotient has at most 128 bits (hi, lo);
    // this becomes the remainder.
    void DivideInto(const Big& divisor, std::uint64_t& hi, std::uint64_t& lo)
    {
        Big step = divisor;
        step.ShiftLeft(127);
        hi = lo = 0;
        for (int b = 127; b >= 0; --b) {
            if (Compare(*this, step) >= 0) {
                Subtract(step);
                (b >= 64 ? hi : lo) |= std::uint64_t{1} << (b % 64);
            }
            step.ShiftRightOne();
        }
    }

    // The 64 bits below the top bit's position `top` (exclusive) down, i.e.
    // bits [top − 64, top), and whether any bit below them is set.
    std::uint64_t Bits64Below(int top, bool& below) const
    {
        std::uint64_t r = 0;
        for (int b = top - 1; b >= top - 64; --b)
            r = (r << 1) | (b >= 0 ? Bit(b) : 0);
        below = false;
        const int low = top - 64;
        for (int k = 0; k < m_size && k * 32 < low; ++k) {
            std::uint32_t v = m_limb[k];
            if ((k + 1) * 32 > low)
                v &= (std::uint32_t{1} << (low - k * 32)) - 1;
            if (v != 0) {
                below = true;
                break;
            }
        }
        return r;
    }

private:
    std::uint32_t Bit(int b) const { return b / 32 < m_size ? (m_limb[b / 32] >> (b % 32)) & 1u : 0; }
    void Trim()
    {
        while (m_size > 0 && m_limb[m_size - 1] == 0)
            --m_size;
    }

    std::array<std::uint32_t, Capacity> m_limb{};
    int m_size = 0;
};

double FromBits(std::uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The one rounding of every slow-path result: the value is
// (q + f)·2^e2 with q in [2^63, 2^64) and 0 ≤ f < 1, f > 0 exactly when
// sticky. Rounds to nearest, ties to even, into the double format with its
// subnormals; beyond the largest double, infinity.
double RoundToDouble(bool negative, std::uint64_t q, std::int64_t e2, bool sticky)
{
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    // Exponent of q's top bit.
    std::int64_t top = e2 + 63;
    // Bits of q dropped: 11 for a normal result, more below 2^-1022.
    std::int64_t drop = 11;
    if (top < -1022)
        drop += -1022 - top;
    if (drop > 64)
        return FromBits(sign); // below half the smallest subnormal
    const std::uint64_t kept = drop == 64 ? 0 : q >> drop;
    const std::uint64_t rest = drop == 64 ? q : q & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    std::uint64_t m = kept;
    if (rest > half || (rest == half && (sticky || (m & 1) != 0)))
        ++m;
    if (drop == 11) {
        // Normal: m in [2^52, 2^53], the carry may reach the next binade.
        if (m == std::uint64_t{1} << 53) {
            m >>= 1;
            ++top;
        }
        if (top > 1023)
            return FromBits(sign | (std::uint64_t{0x7FF} << 52));
        return FromBits(sign | (static_cast<std::uint64_t>(top + 1023) << 52) | (m - (std::uint64_t{1} << 52)));
    }
    // Subnormal; a carry to 2^52 is the smallest normal's encoding.
    return FromBits(sign | m);
}

double SlowPath(const DecimalText& d)
{
    Big digits;
    for (int k = 0; k < d.count;) {
        // Nine digits at a time: 10^9 < 2^32.
        std::uint32_t chunk = 0;
        std::uint32_t scale = 1;
        for (int j = 0; j < 9 && k < d.count; ++j, ++k) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(d.digits[k] - '0');
            scale *= 10;
        }
        digits.MultiplyAdd(scale, chunk);
    }
    if (d.exponent >= 0) {
        // An integer: its top 64 bits and whether any bit below is set.
        digits.MultiplyByPowerOfTen(d.exponent);
        const int length = digits.BitLength();
        bool below = false;
        const std::uint64_t q = digits.Bits64Below(length, below);
        return RoundToDouble(d.negative, q, length - 64, below);
    }
    // digits / 10^-exponent: a quotient of 63 or 64 bits, then one more bit
    // when it has 63, and the remainder as the sticky bit.
    Big power(1);
    power.MultiplyByPowerOfTen(-d.exponent);
    const int shift = power.BitLength() - digits.BitLength() + 63;
    if (shift >= 0)
        digits.ShiftLeft(shift);
    else
        power.ShiftLeft(-shift);
    // digits < power·2^64 and ≥ power·2^62 now.
    Big step = power;
    step.ShiftLeft(63);
    std::uint64_t q = 0;
    for (int b = 63; b >= 0; --b) {
        if (Compare(digits, step) >= 0) {
            digits.Subtract(step);
            q |= std::uint64_t{1} << b;
        }
        step.ShiftRightOne();
    }
    std::int64_t e2 = -static_cast<std::int64_t>(shift);
    if ((q >> 63) == 0) {
        digits.ShiftLeft(1);
        q <<= 1;
        if (Compare(digits, power) >= 0) {
            digits.Subtract(power);
            q |= 1;
        }
        --e2;
    }
    return RoundToDouble(d.negative, q, e2, !digits.IsZero());
}

// 64 × 64 → 128-bit product in 32-bit pieces (no compiler extension, the
// same on every target).
void Multiply64(std::uint64_t a, std::uint64_t b, std::uint64_t& hi, std::uint64_t& lo)
{
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// Powers of ten as 128-bit significands cut off below (not rounded):
// 10^e = (significand + δ)·2^exponent with 0 ≤ δ < 1 and the significand's
// top bit set. Made once from exact big integers.
constexpr int SmallestPower = -343; // 19 digits × 10^-343 is below 10^-324
constexpr int LargestPower = 310;

struct PowerOfTen {
    std::uint64_t hi, lo;
    int exponent;
};

const PowerOfTen* PowerTable()
{
    static const std::vector<PowerOfTen> table = [] {
        std::vector<PowerOfTen> t;
        t.reserve(LargestPower - SmallestPower + 1);
        for (int e = SmallestPower; e <= LargestPower; ++e) {
            PowerOfTen p{};
            Big power(1);
            power.MultiplyByPowerOfTen(e < 0 ? -e : e);
            const int length = power.BitLength();
            if (e >= 0) {
                bool below = false;
                p.hi = power.Bits64Below(length, below);
                p.lo = power.Bits64Below(length - 64, below);
                p.exponent = length - 128;
            } else {
                // 2^(length + 127) / 10^-e lies in (2^127, 2^128).
                Big numerator(1);
                numerator.ShiftLeft(length + 127);
                numerator.DivideInto(power, p.hi, p.lo);
                p.exponent = -(length + 127);
            }
            t.push_back(p);
        }
        return t;
    }();
    return table.data() - SmallestPower;
}

// w·10^e for w < 2^64, with the cut-off power above: the product's top 64
// bits round to the double unless the bits below them lie so near a tie (or
// a carry) that the power's cut-off part could decide; then nothing, and the
// big-integer path decides. Normal results only.
std::optional<double> ProductPath(bool negative, std::uint64_t w, std::int64_t e)
{
    if (w == 0 || e < SmallestPower || e > LargestPower)
        return std::nullopt;
    const PowerOfTen& p = PowerTable()[e];
    int s = 0;
    while ((w >> 63) == 0) {
        w <<= 1;
        ++s;
    }
    // P = w·(hi·2^64 + lo), 192 bits in p2:p1:p0; the true w·10^e lies in
    // [P, P + 2^64)·2^(exponent − s).
    std::uint64_t aHi, aLo, bHi, bLo;
    Multiply64(w, p.lo, aHi, aLo);
    Multiply64(w, p.hi, bHi, bLo);
    std::uint64_t p0 = aLo, p1 = bLo + aHi, p2 = bHi + (p1 < bLo ? 1 : 0);
    std::int64_t e2 = static_cast<std::int64_t>(p.exponent) - s + 128;
    // The error below p1:p0 is under 2^64, or 2^65 after a shift.
    if ((p2 >> 63) == 0) {
        p2 = (p2 << 1) | (p1 >> 63);
        p1 = (p1 << 1) | (p0 >> 63);
        p0 <<= 1;
        --e2;
    }
    if (e2 + 63 < -1022 + 1)
        return std::nullopt;
    // rest + error < 2^128 keeps p2 exact: p1 below 2^64 − 2 leaves room.
    if (p1 >= ~std::uint64_t{0} - 2)
        return std::nullopt;
    // Exactly the tie pattern with nothing below: the cut-off part decides
    // between a tie and above it.
    if ((p2 & 0x7FF) == 0x400 && p1 == 0 && p0 == 0)
        return std::nullopt;
    // Just below the tie pattern, the error could reach it.
    if ((p2 & 0x7FF) == 0x3FF && p1 >= ~std::uint64_t{0} - 2)
        return std::nullopt;
    return RoundToDouble(negative, p2, e2, (p1 | p0) != 0);
}

// 10^0 … 10^22 are exact doubles.
constexpr double ExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

std::optional<double> ParseDecimal(std::string_view text, char decimalMark)
{
    DecimalText d;
    if (!Scan(text, decimalMark, d))
        return std::nullopt;
    const double signedZero = d.negative ? -0.0 : 0.0;
    if (d.count == 0)
        return signedZero;
    // The value lies in [10^(magnitude−1), 10^magnitude).
    const std::int64_t magnitude = d.count + d.exponent;
    if (magnitude > 310) // ≥ 10^310 > the largest double
        return d.negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (magnitude < -324) // < 10^-325, below half the smallest subnormal (2.47e-324)
        return signedZero;
    if (d.count <= 19) {
        std::uint64_t w = 0;
        for (int k = 0; k < d.count; ++k)
            w = w * 10 + static_cast<std::uint64_t>(d.digits[k] - '0');
        // Both operands exact, so the one IEEE operation rounds correctly
        // (Clinger's fast path). 2^53 = 9007199254740992.
        if (w < (std::uint64_t{1} << 53)) {
            const double m = static_cast<double>(w);
            double r;
            bool exact = false;
            if (d.exponent >= 0 && d.exponent <= 22) {
                r = m * ExactPowers[d.exponent];
                exact = true;
            } else if (d.exponent < 0 && d.exponent >= -22) {
                r = m / ExactPowers[-d.exponent];
                exact = true;
            } else if (d.exponent > 22 && d.exponent <= 22 + 15) {
                // w·10^(e−22) may still be an exact integer below 2^53.
                const std::uint64_t limit = (std::uint64_t{1} << 53) / static_cast<std::uint64_t>(ExactPowers[d.exponent - 22]);
                if (w <= limit) {
                    r = static_cast<double>(w * static_cast<std::uint64_t>(ExactPowers[d.exponent - 22])) * 1e22;
                    exact = true;
                }
            }
            if (exact)
                return d.negative ? -r : r;
        }
        if (const std::optional<double> r = ProductPath(d.negative, w, d.exponent))
            return r;
    }
    return SlowPath(d);
}

} // namespace cellsim::fit
