#pragma once
// Decimal text to double, correctly rounded (to nearest, ties to even), by
// the project's own code: strtod follows the locale and emscripten's library
// lacks from_chars, and the same file must give the same doubles everywhere.

#include <optional>
#include <string_view>

namespace cellsim::fit {

// Reads the whole text: an optional sign, digits with at most one decimal
// mark (decimalMark, '.' or ','), at least one digit, an optional exponent
// ("e" or "E", a sign, digits). Nothing else, no blanks. Returns nothing for
// any other text. A magnitude beyond double range gives ±infinity (the
// caller decides whether that is an error); below the smallest subnormal,
// zero of the sign.
std::optional<double> ParseDecimal(std::string_view text, char decimalMark = '.');

} // namespace cellsim::fit
