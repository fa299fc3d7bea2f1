#include "numbertext.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "fpenv.h"

namespace cellsim {

namespace {

// P(n) = the extended number nearest to 10^n, round to nearest, written as
// hex floats so that no decimal-to-binary conversion of the compiler is
// involved. Made with MPFR at 64-bit precision; the tests check every entry.
// 10^0 … 10^27 are exact (5^27 < 2^64).
constexpr long double SmallPowers[32] = {
    0x8p-3L,                 // 10^0
    0xap+0L,                 // 10^1
    0xc.8p+3L,               // 10^2
    0xf.ap+6L,               // 10^3
    0x9.c4p+10L,             // 10^4
    0xc.35p+13L,             // 10^5
    0xf.424p+16L,            // 10^6
    0x9.8968p+20L,           // 10^7
    0xb.ebc2p+23L,           // 10^8
    0xe.e6b28p+26L,          // 10^9
    0x9.502f9p+30L,          // 10^10
    0xb.a43b74p+33L,         // 10^11
    0xe.8d4a51p+36L,         // 10^12
    0x9.184e72ap+40L,        // 10^13
    0xb.5e620f48p+43L,       // 10^14
    0xe.35fa931ap+46L,       // 10^15
    0x8.e1bc9bf04p+50L,      // 10^16
    0xb.1a2bc2ec5p+53L,      // 10^17
    0xd.e0b6b3a764p+56L,     // 10^18
    0x8.ac7230489e8p+60L,    // 10^19
    0xa.d78ebc5ac62p+63L,    // 10^20
    0xd.8d726b7177a8p+66L,   // 10^21
    0x8.78678326eac9p+70L,   // 10^22
    0xa.968163f0a57b4p+73L,  // 10^23
    0xd.3c21bcecceda1p+76L,  // 10^24
    0x8.4595161401484ap+80L, // 10^25
    0xa.56fa5b99019a5c8p+83L, // 10^26
    0xc.ecb8f27f4200f3ap+86L, // 10^27
    0x8.13f3978f8940984p+90L, // 10^28
    0xa.18f07d736b90be5p+93L, // 10^29
    0xc.9f2c9cd04674edfp+96L, // 10^30
    0xf.c6f7c4045812296p+99L, // 10^31
};

// P(32·j), j = 1…15.
constexpr long double MiddlePowers[15] = {
    0x9.dc5ada82b70b59ep+103L,  // 10^32
    0xc.2781f49ffcfa6d5p+209L,  // 10^64
    0xe.fb3ab16c59b14a3p+315L,  // 10^96
    0x9.3ba47c980e98cep+422L,   // 10^128
    0xb.616a12b7fe617aap+528L,  // 10^160
    0xe.070f78d3927556bp+634L,  // 10^192
    0x8.a5296ffe33cc93p+741L,   // 10^224
    0xa.a7eebfb9df9de8ep+847L,  // 10^256
    0xd.226fc195c6a2f8cp+953L,  // 10^288
    0x8.1842f29f2cce376p+1060L, // 10^320
    0x9.fa42700db900ad2p+1166L, // 10^352
    0xc.4c5e310aef8aa17p+1272L, // 10^384
    0xf.28a9c07e9b09c59p+1378L, // 10^416
    0x9.57a4ae1ebf7f3d4p+1485L, // 10^448
    0xb.83ed8dc0795a262p+1591L, // 10^480
};

// P(512·j), j = 1…9. 10^4608 · 10^480 · 10^31 = 10^5119 is the largest scale
// the three steps reach.
constexpr long double LargePowers[9] = {
    0xe.319a0aea60e91c7p+1697L,  // 10^512
    0xc.976758681750c17p+3398L,  // 10^1024
    0xb.2b8353b3993a7e4p+5099L,  // 10^1536
    0x9.e8b3b5dc53d5de5p+6800L,  // 10^2048
    0x8.ca554c020a1f0a6p+8501L,  // 10^2560
    0xf.9895d25d88b5a8bp+10201L, // 10^3072
    0xd.d5dc8a2bf27f3f8p+11902L, // 10^3584
    0xc.46052028a20979bp+13603L, // 10^4096
    0xa.e3511626ed559fp+15304L,  // 10^4608
};

constexpr int ScaleLimit = 5120;

// Digits kept by the decimal form, and 10^18 as an exact extended number.
constexpr int FormDigits = 18;
constexpr long double TenToTheFormDigits = 0xd.e0b6b3a764p+56L;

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

char ReadLocaleDecimalSeparator()
{
    // A locale object of its own, so neither the global nor the thread
    // locale changes.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    const char separator = radix != nullptr && radix[0] != '\0' && radix[1] == '\0' ? radix[0] : '.';
    freelocale(locale);
    return separator;
}

long double NearestPowerOfTen(int n)
{
    if (n >= 0 && n < 32)
        return SmallPowers[n];
    if (n > 0 && n % 32 == 0 && n / 32 <= 15)
        return MiddlePowers[n / 32 - 1];
    if (n > 0 && n % 512 == 0 && n / 512 <= 9)
        return LargePowers[n / 512 - 1];
    throw std::out_of_range("no table entry for 10^" + std::to_string(n));
}

long double ScaleByPowerOfTen(long double x, int k)
{
    if (k == 0)
        return x;
    if (k <= -ScaleLimit)
        return 0.0L;
    if (k >= ScaleLimit)
        throw std::out_of_range("power of ten beyond the table: " + std::to_string(k));
    const bool divide = k < 0;
    const int m = divide ? -k : k;
    const auto apply = [&](long double p) { x = divide ? x / p : x * p; };
    apply(SmallPowers[m % 32]);
    if (const int j = m / 32 % 16; j != 0)
        apply(MiddlePowers[j - 1]);
    if (const int j = m / 512; j != 0)
        apply(LargePowers[j - 1]);
    return x;
}

long double ParseNumber(std::string_view text, char separator)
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
    long double m = 0.0L;
    const auto accumulate = [&m](std::string_view digits) {
        for (const char c : digits) {
            m = m * 10.0L;
            m = m + static_cast<long double>(c - '0');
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
    long double value = ScaleByPowerOfTen(m, k <= -ScaleLimit ? -ScaleLimit : static_cast<int>(k));
    if (negative)
        value = -value;
    fp::Pin(value);
    if (fp::ReadFlags() & fp::OverflowFlag)
        throw NotANumber(text);
    return value;
}

DecimalForm DecimalDigits(long double x)
{
    // Pinned here and below, so that no operation on x runs before the mode
    // is set or after the caller's comes back.
    fp::ModelMode mode;
    fp::Pin(x);
    if (!std::isfinite(x))
        throw std::invalid_argument("DecimalDigits needs a finite number");
    DecimalForm form;
    if (x == 0.0L)
        return form;
    form.Negative = x < 0.0L;
    const long double magnitude = std::fabs(x);

    // 2^e <= |x| < 2^(e+1); frexp also gives the true exponent of a subnormal.
    int e = 0;
    std::frexp(magnitude, &e);
    --e;
    // 19728 / 65536 is just below log10(2). The right shift of a negative
    // number is arithmetic (C++20), so this rounds down for negative e too.
    form.N = ((e * 19728) >> 16) + 1;

    long double s = std::nearbyint(ScaleByPowerOfTen(magnitude, FormDigits - form.N));
    if (s >= TenToTheFormDigits) {
        s = s / 10.0L;
        ++form.N;
    }
    s = std::nearbyint(s);
    fp::Pin(s);
    // The estimate is never more than one too low, so s/10 stays below 10^18
    // and the string has exactly 18 digits; checked anyway so that no value
    // can make a 19th.
    if (!(s < TenToTheFormDigits)) {
        s = TenToTheFormDigits / 10.0L;
        ++form.N;
    }

    std::uint64_t digits = static_cast<std::uint64_t>(s);
    form.Digits.assign(FormDigits, '0');
    for (int i = FormDigits - 1; i >= 0 && digits != 0; --i) {
        form.Digits[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    return form;
}

std::string FormatNumber(std::string_view pattern, long double x, char separator)
{
    const DigitPattern p = ReadPattern(pattern);
    fp::ModelMode mode;
    fp::Pin(x);
    if (std::isnan(x))
        return "NAN";
    if (std::isinf(x))
        return x < 0.0L ? "-INF" : "INF";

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
