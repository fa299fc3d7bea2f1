#include "fieldtext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "cellparameters.h"
#include "errors.h"
#include "numbertext.h"

namespace cellsim::fit {

namespace {

// Field order as in TCellParameters: Jph is entered in mA/cm², Rsh in kΩ.
constexpr int PhotocurrentField = 0;
constexpr int ShuntField = 3;

// The number to type, near enough for its first 18 digits: the conversion's
// inverse with a 64-bit significand.
Extended EnteredNumber(int field, double value)
{
    if (field == PhotocurrentField)
        return Extended(value) / Extended(0.001);
    if (field == ShuntField)
        return Extended(value) / Extended(1000.0);
    return Extended(value);
}

// A decimal number: digits (no leading zero, at least one digit) times
// 10^(exponent), where exponent counts from the last digit.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The text of d as a person types it: plain notation for magnitudes from
// 10^-4 up to below 10^6 ("0.00123", "2.5", "1500"), otherwise one digit
// before the separator and an exponent ("1e-13", "3.2e+8" as "3.2e8").
std::string DecimalText(const Decimal& d, char separator)
{
    std::string text = d.negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    // The decimal exponent of the first digit.
    const int leading = d.exponent + count - 1;
    if (leading >= -4 && leading < 6) {
        if (d.exponent >= 0) {
            text += d.digits + std::string(static_cast<std::size_t>(d.exponent), '0');
        } else if (leading >= 0) {
            text += d.digits.substr(0, static_cast<std::size_t>(leading + 1));
            text += separator;
            text += d.digits.substr(static_cast<std::size_t>(leading + 1));
        } else {
            text += '0';
            text += separator;
            text += std::string(static_cast<std::size_t>(-leading - 1), '0') + d.digits;
        }
        return text;
    }
    text += d.digits[0];
    if (count > 1) {
        text += separator;
        text += d.digits.substr(1);
    }
    text += 'e';
    text += std::to_string(leading);
    return text;
}

// Drops trailing zeros into the exponent; a zero mantissa becomes "0".
Decimal Normalised(Decimal d)
{
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    if (d.digits == "0")
        d.exponent = 0;
    return d;
}

// Adds delta (a small signed number) to the last digit of a digit string,
// with carries; nothing if the result would be negative or lose its lead.
std::optional<Decimal> Stepped(Decimal d, int delta)
{
    // Work on the integer the digits spell; 18 digits fit an unsigned 64-bit.
    std::uint64_t n = std::strtoull(d.digits.c_str(), nullptr, 10);
    if (delta < 0 && n < static_cast<std::uint64_t>(-delta))
        return std::nullopt;
    n = delta < 0 ? n - static_cast<std::uint64_t>(-delta) : n + static_cast<std::uint64_t>(delta);
    if (n == 0)
        return Decimal{false, "0", 0};
    d.digits = std::to_string(n);
    return d;
}

bool GivesBack(int field, const std::string& text, char separator, double value)
{
    try {
        const double back = FieldTextValue(field, text, separator);
        return std::memcmp(&back, &value, sizeof back) == 0;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

double FieldTextValue(int field, const std::string& text, char separator)
{
    const Extended x = ParseNumber(text, separator);
    if (field == PhotocurrentField)
        return PhotocurrentDensityFromEntered(x);
    if (field == ShuntField)
        return ShuntResistanceFromEntered(x);
    return ModelValueFromEntered(x);
}

std::string ShortestFieldText(int field, double value, char separator)
{
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    const DecimalForm form = DecimalDigits(EnteredNumber(field, value));
    // |x| ≈ 0.D1…D18 × 10^N: the 18 digits as an integer times 10^(N − 18).
    const Decimal full{form.Negative, form.Digits, form.N - static_cast<int>(form.Digits.size())};

    std::string best;
    for (std::size_t p = 1; p <= full.digits.size(); ++p) {
        // The first p digits, rounded half up by the next one, and the
        // neighbours in the last place: DecimalDigits is near, not exact.
        Decimal cut = full;
        cut.digits = full.digits.substr(0, p);
        cut.exponent = full.exponent + static_cast<int>(full.digits.size() - p);
        const bool up = p < full.digits.size() && full.digits[p] >= '5';
        std::string found;
        for (int delta : {0, -1, 1, -2, 2}) {
            const auto candidate = Stepped(cut, (up ? 1 : 0) + delta);
            if (!candidate)
                continue;
            const std::string text = DecimalText(Normalised(*candidate), separator);
            if (GivesBack(field, text, separator, value)) {
                found = text;
                break;
            }
        }
        if (!found.empty())
            return found;
        if (p == full.digits.size())
            best = DecimalText(Normalised(full), separator);
    }
    return best;
}

} // namespace cellsim::fit
