#include "numbertext.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "extended.h"
#include "fpenv.h"

namespace cellsim {

using std::fabs;
using std::frexp;
using std::isfinite;
using std::isinf;
using std::isnan;
using std::nearbyint;

namespace {

// P(n) = the extended number nearest to 10^n, round to nearest, written as
// its encoding so that no decimal-to-binary conversion of the compiler is
// involved and both extended types read the same table. Made with MPFR at 64-bit precision; the tests check every entry.
// 10^0 … 10^27 are exact (5^27 < 2^64).
constexpr Extended SmallPowers[32] = {
    ExtendedFromBits(0x3FFF, 0x8000000000000000), // 10^0
    ExtendedFromBits(0x4002, 0xA000000000000000), // 10^1
    ExtendedFromBits(0x4005, 0xC800000000000000), // 10^2
    ExtendedFromBits(0x4008, 0xFA00000000000000), // 10^3
    ExtendedFromBits(0x400C, 0x9C40000000000000), // 10^4
    ExtendedFromBits(0x400F, 0xC350000000000000), // 10^5
    ExtendedFromBits(0x4012, 0xF424000000000000), // 10^6
    ExtendedFromBits(0x4016, 0x9896800000000000), // 10^7
    ExtendedFromBits(0x4019, 0xBEBC200000000000), // 10^8
    ExtendedFromBits(0x401C, 0xEE6B280000000000), // 10^9
    ExtendedFromBits(0x4020, 0x9502F90000000000), // 10^10
    ExtendedFromBits(0x4023, 0xBA43B74000000000), // 10^11
    ExtendedFromBits(0x4026, 0xE8D4A51000000000), // 10^12
    ExtendedFromBits(0x402A, 0x9184E72A00000000), // 10^13
    ExtendedFromBits(0x402D, 0xB5E620F480000000), // 10^14
    ExtendedFromBits(0x4030, 0xE35FA931A0000000), // 10^15
    ExtendedFromBits(0x4034, 0x8E1BC9BF04000000), // 10^16
    ExtendedFromBits(0x4037, 0xB1A2BC2EC5000000), // 10^17
    ExtendedFromBits(0x403A, 0xDE0B6B3A76400000), // 10^18
    ExtendedFromBits(0x403E, 0x8AC7230489E80000), // 10^19
    ExtendedFromBits(0x4041, 0xAD78EBC5AC620000), // 10^20
    ExtendedFromBits(0x4044, 0xD8D726B7177A8000), // 10^21
    ExtendedFromBits(0x4048, 0x878678326EAC9000), // 10^22
    ExtendedFromBits(0x404B, 0xA968163F0A57B400), // 10^23
    ExtendedFromBits(0x404E, 0xD3C21BCECCEDA100), // 10^24
    ExtendedFromBits(0x4052, 0x84595161401484A0), // 10^25
    ExtendedFromBits(0x4055, 0xA56FA5B99019A5C8), // 10^26
    ExtendedFromBits(0x4058, 0xCECB8F27F4200F3A), // 10^27
    ExtendedFromBits(0x405C, 0x813F3978F8940984), // 10^28
    ExtendedFromBits(0x405F, 0xA18F07D736B90BE5), // 10^29
    ExtendedFromBits(0x4062, 0xC9F2C9CD04674EDF), // 10^30
    ExtendedFromBits(0x4065, 0xFC6F7C4045812296), // 10^31
};

// P(32·j), j = 1…15.
constexpr Extended MiddlePowers[15] = {
    ExtendedFromBits(0x4069, 0x9DC5ADA82B70B59E), // 10^32
    ExtendedFromBits(0x40D3, 0xC2781F49FFCFA6D5), // 10^64
    ExtendedFromBits(0x413D, 0xEFB3AB16C59B14A3), // 10^96
    ExtendedFromBits(0x41A8, 0x93BA47C980E98CE0), // 10^128
    ExtendedFromBits(0x4212, 0xB616A12B7FE617AA), // 10^160
    ExtendedFromBits(0x427C, 0xE070F78D3927556B), // 10^192
    ExtendedFromBits(0x42E7, 0x8A5296FFE33CC930), // 10^224
    ExtendedFromBits(0x4351, 0xAA7EEBFB9DF9DE8E), // 10^256
    ExtendedFromBits(0x43BB, 0xD226FC195C6A2F8C), // 10^288
    ExtendedFromBits(0x4426, 0x81842F29F2CCE376), // 10^320
    ExtendedFromBits(0x4490, 0x9FA42700DB900AD2), // 10^352
    ExtendedFromBits(0x44FA, 0xC4C5E310AEF8AA17), // 10^384
    ExtendedFromBits(0x4564, 0xF28A9C07E9B09C59), // 10^416
    ExtendedFromBits(0x45CF, 0x957A4AE1EBF7F3D4), // 10^448
    ExtendedFromBits(0x4639, 0xB83ED8DC0795A262), // 10^480
};

// P(512·j), j = 1…9. 10^4608 · 10^480 · 10^31 = 10^5119 is the largest scale
// the three steps reach.
constexpr Extended LargePowers[9] = {
    ExtendedFromBits(0x46A3, 0xE319A0AEA60E91C7), // 10^512
    ExtendedFromBits(0x4D48, 0xC976758681750C17), // 10^1024
    ExtendedFromBits(0x53ED, 0xB2B8353B3993A7E4), // 10^1536
    ExtendedFromBits(0x5A92, 0x9E8B3B5DC53D5DE5), // 10^2048
    ExtendedFromBits(0x6137, 0x8CA554C020A1F0A6), // 10^2560
    ExtendedFromBits(0x67DB, 0xF9895D25D88B5A8B), // 10^3072
    ExtendedFromBits(0x6E80, 0xDD5DC8A2BF27F3F8), // 10^3584
    ExtendedFromBits(0x7525, 0xC46052028A20979B), // 10^4096
    ExtendedFromBits(0x7BCA, 0xAE3511626ED559F0), // 10^4608
};

constexpr int ScaleLimit = 5120;

// Digits kept by the decimal form, and 10^18 as an exact extended number.
constexpr int FormDigits = 18;
constexpr Extended TenToTheFormDigits = SmallPowers[FormDigits];

// Significant digits of the exponent form.
constexpr int ExponentFormDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

EConvertError NotANumber(std::string_view text)
{
    std::string message;
    message.reserve(text.size() + 48);
    message += '\'';
    message += text;
    message += "' は浮動小数点数ではありません";
    return EConvertError(std::move(message));
}

// What a digit pattern asks for.
struct DigitPattern {
    std::size_t IntegerDigits = 0; // required integer digits ("0" before the point)
    bool Grouping = false;         // "," in the integer part
    int MinDecimals = 0;           // decimal places up to the last "0"
    int MaxDecimals = 0;           // all decimal places
};

// Bounds the decimals so that N + MaxDecimals stays far from int overflow;
// the form holds no more than 18 digits anyway.
constexpr int MaxPatternDecimals = 18;

DigitPattern ReadPattern(std::string_view pattern)
{
    const auto unsupported = [&] {
        return std::invalid_argument("unsupported number pattern \"" + std::string(pattern) + "\"");
    };
    DigitPattern p;
    bool digitPlace = false;
    std::size_t pos = 0;
    for (; pos < pattern.size() && pattern[pos] != '.'; ++pos) {
        switch (pattern[pos]) {
        case '0':
            ++p.IntegerDigits;
            digitPlace = true;
            break;
        case '#':
            digitPlace = true;
            break;
        case ',':
            p.Grouping = true;
            break;
        default:
            throw unsupported();
        }
    }
    if (pos < pattern.size()) {
        for (++pos; pos < pattern.size(); ++pos) {
            if (pattern[pos] != '0' && pattern[pos] != '#')
                throw unsupported();
            if (p.MaxDecimals == MaxPatternDecimals)
                throw unsupported();
            ++p.MaxDecimals;
            if (pattern[pos] == '0')
                p.MinDecimals = p.MaxDecimals;
            digitPlace = true;
        }
    }
    if (!digitPlace)
        throw unsupported();
    return p;
}

// Keeps the first c digits of the form, rounding half away from zero on the
// digit string (D(c+1) decides), then drops trailing zeros. A form left
// without digits is zero: clear sign, N = 0.
void CutDigits(DecimalForm& form, int c)
{
    std::string& d = form.Digits;
    if (c < 0) {
        d.clear();
    } else if (static_cast<std::size_t>(c) < d.size()) {
        const bool up = d[c] >= '5';
        d.resize(c);
        if (up) {
            // Carry leftwards over the 9s. When every kept digit was 9, or
            // none was kept, the value has become 10^N: digits "1" and N + 1.
            std::size_t i = d.size();
            while (i > 0 && d[i - 1] == '9')
                d[--i] = '0';
            if (i == 0) {
                d.assign(1, '1');
                ++form.N;
            } else {
                ++d[i - 1];
            }
        }
    }
    while (!d.empty() && d.back() == '0')
        d.pop_back();
    if (d.empty())
        form = DecimalForm{};
}

// |x| >= 10^18: the first digit, the separator and the other digits when
// there are any, then "E" and the decimal exponent.
std::string ExponentForm(DecimalForm form, char separator)
{
    CutDigits(form, ExponentFormDigits);
    std::string out;
    if (form.Negative)
        out += '-';
    out += form.Digits[0];
    if (form.Digits.size() > 1) {
        out += separator;
        out.append(form.Digits, 1);
    }
    out += 'E';
    out += std::to_string(form.N - 1);
    return out;
}

// The fixed-point layout of a cut form.
std::string FixedForm(const DecimalForm& form, const DigitPattern& p, char separator)
{
    const std::string& d = form.Digits;
    const std::size_t size = d.size();
    // Digits before the point: the first N, padded with zeros when fewer are
    // left (N > 0 only when there are digits, see CutDigits).
    const std::size_t whole = form.N > 0 ? static_cast<std::size_t>(form.N) : 0;

    std::string integer = d.substr(0, std::min(whole, size));
    integer.append(whole - integer.size(), '0');
    if (integer.size() < p.IntegerDigits)
        integer.insert(0, p.IntegerDigits - integer.size(), '0');

    std::string fraction;
    if (form.N < 0)
        fraction.append(static_cast<std::size_t>(-form.N), '0');
    if (size > whole)
        fraction.append(d, whole);
    if (fraction.size() < static_cast<std::size_t>(p.MinDecimals))
        fraction.append(p.MinDecimals - fraction.size(), '0');

    std::string out;
    if (form.Negative)
        out += '-';
    if (p.Grouping) {
        const char group = separator == ',' ? '.' : ',';
        for (std::size_t i = 0; i < integer.size(); ++i) {
            if (i > 0 && (integer.size() - i) % 3 == 0)
                out += group;
            out += integer[i];
        }
    } else {
        out += integer;
    }
    if (!fraction.empty()) {
        out += separator;
        out += fraction;
    }
    return out;
}

} // namespace

char DecimalSeparatorFromMark(std::string_view mark) { return mark.size() == 1 ? mark[0] : '.'; }

char ReadLocaleDecimalSeparator()
{
    // A locale object of its own, so neither the global nor the thread
    // locale changes.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    const char separator = DecimalSeparatorFromMark(radix != nullptr ? radix : "");
    freelocale(locale);
    return separator;
}

Extended NearestPowerOfTen(int n)
{
    if (n >= 0 && n < 32)
        return SmallPowers[n];
    if (n > 0 && n % 32 == 0 && n / 32 <= 15)
        return MiddlePowers[n / 32 - 1];
    if (n > 0 && n % 512 == 0 && n / 512 <= 9)
        return LargePowers[n / 512 - 1];
    throw std::out_of_range("no table entry for 10^" + std::to_string(n));
}

Extended ScaleByPowerOfTen(Extended x, int k)
{
    if (k == 0)
        return x;
    if (k <= -ScaleLimit)
        return Extended(0.0);
    if (k >= ScaleLimit)
        throw std::out_of_range("power of ten beyond the table: " + std::to_string(k));
    const bool divide = k < 0;
    const int m = divide ? -k : k;
    const auto apply = [&](Extended p) { x = divide ? x / p : x * p; };
    apply(SmallPowers[m % 32]);
    if (const int j = m / 32 % 16; j != 0)
        apply(MiddlePowers[j - 1]);
    if (const int j = m / 512; j != 0)
        apply(LargePowers[j - 1]);
    return x;
}

Extended ParseNumber(std::string_view text, char separator)
{
    const std::size_t end = text.size();
    std::size_t pos = 0;

    while (pos < end && text[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t mantissaBegin = pos;
    while (pos < end && IsDigit(text[pos]))
        ++pos;
    const std::size_t integerEnd = pos;
    std::size_t fractionBegin = pos;
    if (pos < end && text[pos] == separator) {
        fractionBegin = ++pos;
        while (pos < end && IsDigit(text[pos]))
            ++pos;
    }
    const std::size_t fractionEnd = pos;
    if (pos == mantissaBegin)
        throw NotANumber(text);

    // Digits are taken while the value read so far is below 500, so the
    // exponent stays within 0…4999 and a longer one leaves a digit behind.
    int exponent = 0;
    if (pos < end && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        bool exponentNegative = false;
        if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
            exponentNegative = text[pos] == '-';
            ++pos;
        }
        while (pos < end && IsDigit(text[pos]) && exponent < 500)
            exponent = exponent * 10 + (text[pos++] - '0');
        if (exponentNegative)
            exponent = -exponent;
    }
    while (pos < end && text[pos] == ' ')
        ++pos;
    if (pos != end)
        throw NotANumber(text);

    // Overflow shows as the flag only: the default mode masks everything and
    // the caller's environment, flags included, comes back on every exit.
    fp::ModelMode mode;
    Extended m = Extended(0.0);
    const auto accumulate = [&m](std::string_view digits) {
        for (const char c : digits) {
            m = m * Extended(10.0);
            m = m + Extended(c - '0');
        }
    };
    accumulate(text.substr(mantissaBegin, integerEnd - mantissaBegin));
    accumulate(text.substr(fractionBegin, fractionEnd - fractionBegin));
    // An overflowed mantissa rejects the text even where the scaling below
    // would not use it (k <= -5120).
    fp::Pin(m);

    // The fraction may have millions of digits: k is formed in 64 bits and
    // only then narrowed, everything at or below -5120 scaling to zero alike.
    const std::int64_t k = std::int64_t{exponent} - static_cast<std::int64_t>(fractionEnd - fractionBegin);
    Extended value = ScaleByPowerOfTen(m, k <= -ScaleLimit ? -ScaleLimit : static_cast<int>(k));
    if (negative)
        value = -value;
    fp::Pin(value);
    if (fp::ReadFlags() & fp::OverflowFlag)
        throw NotANumber(text);
    return value;
}

DecimalForm DecimalDigits(Extended x)
{
    // Pinned here and below, so that no operation on x runs before the mode
    // is set or after the caller's comes back.
    fp::ModelMode mode;
    fp::Pin(x);
    if (!isfinite(x))
        throw std::invalid_argument("DecimalDigits needs a finite number");
    DecimalForm form;
    if (x == Extended(0.0))
        return form;
    form.Negative = x < Extended(0.0);
    const Extended magnitude = fabs(x);

    // 2^e <= |x| < 2^(e+1); frexp also gives the true exponent of a subnormal.
    int e = 0;
    frexp(magnitude, &e);
    --e;
    // 19728 / 65536 is just below log10(2). The right shift of a negative
    // number is arithmetic (C++20), so this rounds down for negative e too.
    form.N = ((e * 19728) >> 16) + 1;

    Extended s = nearbyint(ScaleByPowerOfTen(magnitude, FormDigits - form.N));
    if (s >= TenToTheFormDigits) {
        s = s / Extended(10.0);
        ++form.N;
    }
    s = nearbyint(s);
    fp::Pin(s);
    // The estimate is never more than one too low, so s/10 stays below 10^18
    // and the string has exactly 18 digits; checked anyway so that no value
    // can make a 19th.
    if (!(s < TenToTheFormDigits)) {
        s = TenToTheFormDigits / Extended(10.0);
        ++form.N;
    }

    auto digits = static_cast<std::uint64_t>(ToInt64(s));
    form.Digits.assign(FormDigits, '0');
    for (int i = FormDigits - 1; i >= 0 && digits != 0; --i) {
        form.Digits[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    return form;
}

std::string FormatNumber(std::string_view pattern, Extended x, char separator)
{
    const DigitPattern p = ReadPattern(pattern);
    fp::ModelMode mode;
    fp::Pin(x);
    if (isnan(x))
        return "NAN";
    if (isinf(x))
        return x < Extended(0.0) ? "-INF" : "INF";

    const DecimalForm digits = DecimalDigits(x);
    DecimalForm cut = digits;
    CutDigits(cut, cut.N + p.MaxDecimals);
    if (cut.N > FormDigits)
        return ExponentForm(digits, separator);
    return FixedForm(cut, p, separator);
}

std::string FigureText(const std::optional<double>& figure, char separator)
{
    return figure ? FormatNumber(FigurePattern, *figure, separator) : UndefinedFigureText;
}

} // namespace cellsim
