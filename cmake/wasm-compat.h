#pragma once
// Included first in every file of the WebAssembly build (cmake/wasm.cmake).
// The libc++ 13 that Debian's emscripten 3.1.6 ships lacks two C++20/C++17
// functions the sources use, std::bit_cast and std::to_chars for double (both
// came with libc++ 14); this header supplies them with the standard's
// contract, so the sources use the standard names on every target. The
// to_chars replacement is also compiled on x86-64 under its own name and
// checked there against the standard library's (tests/cli/tst_shortestdouble).

#ifdef __cplusplus

#include <version>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace wasmcompat {

// The digits of one decimal candidate: value = 0.d1d2…dn · 10^point10 with
// d1 != 0, as printf's "%.*e" writes it (d1.d2…dn e(point10 − 1)).
struct Decimal {
    char digits[24];
    int count;
    int point10;
};

inline Decimal ParseScientific(const char* text)
{
    Decimal d{};
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits[d.count++] = *p;
    d.point10 = std::atoi(p + 1) + 1;
    return d;
}

// Whether the decimal reads back as x (strtod rounds correctly).
inline bool ReadsBack(const Decimal& d, double x)
{
    char text[48];
    std::snprintf(text, sizeof text, "0.%.*se%d", d.count, d.digits, d.point10);
    return std::strtod(text, nullptr) == x;
}

// The neighbour of d with as many digits, one unit of its last digit towards
// zero (down) or away from it (up).
inline Decimal Step(Decimal d, bool up)
{
    int k = d.count - 1;
    if (up) {
        while (k >= 0 && d.digits[k] == '9')
            d.digits[k--] = '0';
        if (k < 0) { // 99…9 + 1 = 100…0: one more decade, same count
            d.digits[0] = '1';
            ++d.point10;
        } else {
            ++d.digits[k];
        }
    } else {
        while (k >= 0 && d.digits[k] == '0')
            d.digits[k--] = '9';
        --d.digits[k];
        if (d.digits[0] == '0') { // 100…0 − 1 = 099…9: the decade below
            std::memmove(d.digits, d.digits + 1, static_cast<std::size_t>(d.count - 1));
            d.digits[d.count - 1] = '9';
            --d.point10;
        }
    }
    return d;
}

// The shortest decimal that reads back as x (finite, nonzero, positive), the
// nearest to x among those, ties to even: for each length the nearest
// decimal of that length (printf rounds exactly) and, when it does not read
// back, its neighbour on the other side of x, which is then the only
// candidate of that length (the read-back interval is convex and contains x).
inline Decimal ShortestDecimal(double x)
{
    for (int n = 1;; ++n) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*e", n - 1, x);
        Decimal d = ParseScientific(text);
        if (ReadsBack(d, x))
            return d;
        const bool above = std::strtod(text, nullptr) > x;
        const Decimal other = Step(d, !above);
        if (ReadsBack(other, x))
            return other;
    }
}

// std::to_chars(first, last, x) for double: the fewest characters that read
// back, in fixed or scientific notation, whichever is shorter (fixed on a
// tie), as "%f" or "%e" would write them; among as short texts, the nearest
// to x.
inline std::to_chars_result ShortestToChars(char* first, char* last, double x)
{
    char out[64];
    int length = 0;
    if (std::signbit(x))
        out[length++] = '-';
    if (std::isnan(x) || std::isinf(x) || x == 0) {
        const char* word = std::isnan(x) ? "nan" : std::isinf(x) ? "inf" : "0";
        length += std::snprintf(out + length, sizeof out - static_cast<std::size_t>(length), "%s", word);
    } else {
        Decimal d = ShortestDecimal(std::fabs(x));
        while (d.count > 1 && d.digits[d.count - 1] == '0')
            --d.count;
        char fixed[400];
        int fixedLength = 0;
        if (d.point10 <= 0) {
            fixedLength = std::snprintf(fixed, sizeof fixed, "0.");
            for (int k = 0; k < -d.point10; ++k)
                fixed[fixedLength++] = '0';
            std::memcpy(fixed + fixedLength, d.digits, static_cast<std::size_t>(d.count));
            fixedLength += d.count;
        } else if (d.point10 >= d.count) {
            // Without a point every integer of point10 digits is as short,
            // and x itself is one (a double that reads back from an integer
            // beyond 2^53 is an integer; below, it is that integer): the
            // nearest is x's own digits.
            fixedLength = std::snprintf(fixed, sizeof fixed, "%.0f", std::fabs(x));
        } else {
            std::memcpy(fixed, d.digits, static_cast<std::size_t>(d.point10));
            fixed[d.point10] = '.';
            std::memcpy(fixed + d.point10 + 1, d.digits + d.point10, static_cast<std::size_t>(d.count - d.point10));
            fixedLength = d.count + 1;
        }
        char scientific[48];
        const int exponent = d.point10 - 1;
        int scientificLength = 0;
        scientific[scientificLength++] = d.digits[0];
        if (d.count > 1) {
            scientific[scientificLength++] = '.';
            std::memcpy(scientific + scientificLength, d.digits + 1, static_cast<std::size_t>(d.count - 1));
            scientificLength += d.count - 1;
        }
        scientificLength += std::snprintf(scientific + scientificLength, sizeof scientific - static_cast<std::size_t>(scientificLength),
                                          "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        const char* chosen = fixedLength <= scientificLength ? fixed : scientific;
        const int chosenLength = fixedLength <= scientificLength ? fixedLength : scientificLength;
        std::memcpy(out + length, chosen, static_cast<std::size_t>(chosenLength));
        length += chosenLength;
    }
    if (last - first < length)
        return {last, std::errc::value_too_large};
    std::memcpy(first, out, static_cast<std::size_t>(length));
    return {first + length, std::errc{}};
}

} // namespace wasmcompat

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
inline to_chars_result to_chars(char* first, char* last, double value)
{
    return wasmcompat::ShortestToChars(first, last, value);
}
#endif

} // namespace std

#endif
