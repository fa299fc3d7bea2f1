#pragma once
// Exact comparison of floating-point results. QCOMPARE on doubles is fuzzy
// (it passes 5e-13 against 1e-13, and -0.0 against 0.0), so results are
// compared as text that names every bit: the hex-float form, followed by the
// decimal form for the reader.

#include <QString>
#include <QtTest>

#include <cstdint>
#include <cstdio>

#include "extended.h"

Q_DECLARE_METATYPE(cellsim::Extended)

namespace exact {

// The C library's formatting: QString::asprintf knows neither %a nor the L
// modifier.
inline QString Text(double x)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%a (%.17g)", x, x);
    return QString::fromLatin1(buffer);
}

inline QString Text(long double x)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%La (%.21Lg)", x, x);
    return QString::fromLatin1(buffer);
}

// The software extended number by its encoding, in the shape of %La:
// sign, significand with its integer bit, binary exponent.
inline QString Text(cellsim::SoftExtended x)
{
    const int field = x.SignExponent() & 0x7FFF;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s0x%016llxp%+d", (x.SignExponent() & 0x8000) != 0 ? "-" : "",
                  static_cast<unsigned long long>(x.Significand()), (field == 0 ? 1 : field) - 16383 - 63);
    if (field == 0x7FFF)
        std::snprintf(buffer, sizeof buffer, "%s%s 0x%016llx", (x.SignExponent() & 0x8000) != 0 ? "-" : "",
                      x.Significand() == (std::uint64_t{1} << 63) ? "inf" : "nan",
                      static_cast<unsigned long long>(x.Significand()));
    return QString::fromLatin1(buffer);
}

} // namespace exact

// Both sides must have the same type: a double result is never compared with
// an extended expectation by accident.
#define QCOMPARE_EXACT(actual, expected)                                                                   \
    do {                                                                                                    \
        static_assert(std::is_same_v<std::decay_t<decltype(actual)>, std::decay_t<decltype(expected)>>,   \
                      "exact comparison of different types");                                               \
        QCOMPARE(exact::Text(actual), exact::Text(expected));                                               \
    } while (false)
