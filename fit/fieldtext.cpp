#include "fieldtext.h"

#include <algorithm>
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

std::string RoundedFieldText(int field, double value, int digits, char separator)
{
    if (!std::isfinite(value))
        return ShortestFieldText(field, value, separator);
    if (value == 0)
        return "0";
    const DecimalForm form = DecimalDigits(EnteredNumber(field, value));
    const std::size_t count = form.Digits.size();
    const std::size_t p = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(digits, 1)), 1, count);
    Decimal cut{form.Negative, form.Digits.substr(0, p), form.N - static_cast<int>(p)};
    if (p < count && form.Digits[p] >= '5')
        cut = *Stepped(cut, 1); // a carry past the lead (9.96 → 10) only lengthens the digits
    return DecimalText(Normalised(cut), separator);
}

int SignificantDigits(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return std::max(static_cast<int>(digits.size()), 1);
}

std::array<std::string, FitParameterCount> ReadableFitTexts(const std::vector<double>& voltages,
                                                            const std::vector<double>& currents,
                                                            const FitResult& result, double area,
                                                            double temperature,
                                                            std::array<std::string, FitParameterCount> texts,
                                                            char separator, const std::function<void()>& monitor)
{
    constexpr int FewestDigits = 3;
    std::array<bool, FitParameterCount> free{};
    std::array<std::string, FitParameterCount> exact;
    std::array<int, FitParameterCount> most{}; // the exact text's digits
    for (std::size_t j = 0; j < FitParameterCount; ++j) {
        free[j] = texts[j].empty();
        if (!free[j])
            continue;
        exact[j] = ShortestFieldText(FieldOfParameter[j], result.Values[j], separator);
        most[j] = std::max(SignificantDigits(exact[j]), FewestDigits);
        texts[j] = exact[j];
    }
    const auto textAt = [&](std::size_t j, int digits) {
        return digits >= most[j] ? exact[j] : RoundedFieldText(FieldOfParameter[j], result.Values[j], digits, separator);
    };
    if (!(result.Rmse > 0))
        return texts;
    const double bound = result.Rmse * (1 + 1e-6);
    // The bound on the values the texts give; a text that gives no value
    // (out of range) fails it.
    const auto holds = [&](const std::array<std::string, FitParameterCount>& candidate) {
        FitValues values{};
        try {
            for (std::size_t j = 0; j < FitParameterCount; ++j)
                values[j] = FieldTextValue(FieldOfParameter[j], candidate[j], separator);
        } catch (const Exception&) {
            return false;
        }
        if (monitor)
            monitor();
        return EvaluateFit(voltages, currents, values, area, temperature).Rmse <= bound;
    };
    if (!holds(texts))
        return texts;

    // Each parameter's fewest digits alone, the others exact: the bound
    // holds at `high`, fails (or is below the fewest) at `low`.
    std::array<int, FitParameterCount> digits{};
    for (std::size_t j = 0; j < FitParameterCount; ++j) {
        if (!free[j])
            continue;
        int low = FewestDigits - 1;
        int high = most[j];
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            auto candidate = texts;
            candidate[j] = textAt(j, middle);
            (holds(candidate) ? high : low) = middle;
        }
        digits[j] = high;
    }
    // All together: a digit more for each while the bound fails (at the
    // latest the exact texts, which hold).
    const auto textsAt = [&](const std::array<int, FitParameterCount>& d) {
        auto candidate = texts;
        for (std::size_t j = 0; j < FitParameterCount; ++j)
            if (free[j])
                candidate[j] = textAt(j, d[j]);
        return candidate;
    };
    while (!holds(textsAt(digits))) {
        bool added = false;
        for (std::size_t j = 0; j < FitParameterCount; ++j)
            if (free[j] && digits[j] < most[j]) {
                ++digits[j];
                added = true;
            }
        if (!added)
            return texts;
    }
    // Then one digit fewer for each, in turn, while the bound holds, until
    // none can lose one: every text of more than the fewest digits then
    // needs its last.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (std::size_t j = 0; j < FitParameterCount; ++j) {
            if (!free[j] || digits[j] <= FewestDigits)
                continue;
            auto fewer = digits;
            --fewer[j];
            if (holds(textsAt(fewer))) {
                digits = fewer;
                dropped = true;
            }
        }
    }
    return textsAt(digits);
}

} // namespace cellsim::fit
