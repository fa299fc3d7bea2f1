#include "numbertext.h"

#include "errors.h"

namespace cellsim {

namespace {
char g_separator = '.';
}

char DecimalSeparator() { return g_separator; }
void SetDecimalSeparator(char separator) { g_separator = separator; }
char ReadLocaleDecimalSeparator() { return '.'; }

// Placeholder until the real conversions land: accepts plain C syntax.
long double ParseNumber(std::string_view text, char)
{
    std::string s(text);
    char* end = nullptr;
    long double v = std::strtold(s.c_str(), &end);
    if (s.empty() || *end != '\0')
        throw EConvertError("'" + s + "' は浮動小数点数ではありません");
    return v;
}

long double ScaleByPowerOfTen(long double x, int) { return x; }
DecimalForm DecimalDigits(long double) { return {}; }
std::string FormatNumber(std::string_view, long double x, char) { return std::to_string(static_cast<double>(x)); }

} // namespace cellsim
