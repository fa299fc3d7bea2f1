// ParseNumber on any text with any separator byte.
//
// Input: byte 0 the separator, bytes 1-2 the caller's floating-point state
// (fuzz::SetCallerState), the rest the text.
//
// Properties:
// - no crash, no undefined behaviour, no exception but EConvertError;
// - the caller's floating-point state comes back exactly, flags included;
// - the outcome does not depend on that state: the same value, bit for bit,
//   or the same rejection as under the default state;
// - a rejection's message is "'" + text + "' は浮動小数点数ではありません",
//   the whole text as passed, byte for byte;
// - an accepted value is finite (overflow rejects) and formats with
//   FigurePattern without failing, in the shape FormatNumber promises.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

#include "errors.h"
#include "fuzzsupport.h"
#include "numbertext.h"

namespace {

struct Outcome {
    bool accepted = false;
    cellsim::Extended value = 0;
    std::string message; // when rejected

    bool operator==(const Outcome& o) const
    {
        return accepted == o.accepted && fuzz::EncodingOf(value) == fuzz::EncodingOf(o.value) && message == o.message;
    }
};

std::string Describe(const Outcome& o)
{
    if (!o.accepted)
        return "rejected: " + fuzz::Quoted(o.message);
    char buffer[96];
    const long double value = fuzz::ToLongDouble(o.value);
    std::snprintf(buffer, sizeof buffer, "accepted: %La (%.21Lg)", value, value);
    return buffer;
}

Outcome Parse(std::string_view text, char separator)
{
    Outcome o;
    try {
        o.value = cellsim::ParseNumber(text, separator);
        o.accepted = true;
    } catch (const cellsim::EConvertError& e) {
        if (typeid(e) != typeid(cellsim::EConvertError))
            fuzz::Fail("only EConvertError", typeid(e).name());
        o.message = e.Message();
    } catch (const std::exception& e) {
        fuzz::Fail("only EConvertError", std::string(typeid(e).name()) + ": " + e.what());
    } catch (...) {
        fuzz::Fail("only EConvertError", "an exception of unknown type");
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return -1;
    const char separator = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::string input =
        "separator " + fuzz::Quoted(std::string_view(&separator, 1)) + ", text " + fuzz::Quoted(text);

    fuzz::SetDefaultState();
    const Outcome reference = Parse(text, separator);

    fuzz::SetCallerState(data[1], data[2]);
    const fuzz::FpState before = fuzz::ReadFpState();
    const Outcome hostile = Parse(text, separator);
    const fuzz::FpState after = fuzz::ReadFpState();
    fuzz::SetDefaultState();

    if (!(after == before))
        fuzz::Fail("caller's floating-point state kept",
            input + "\nbefore: " + fuzz::Describe(before) + "\nafter:  " + fuzz::Describe(after));
    if (!(hostile == reference))
        fuzz::Fail("same outcome whatever the caller's state",
            input + "\ndefault state: " + Describe(reference) + "\ncaller's state: " + Describe(hostile));

    if (!reference.accepted) {
        std::string expected = "'";
        expected += text;
        expected += "' は浮動小数点数ではありません";
        if (reference.message != expected)
            fuzz::Fail(
                "rejection message holds the whole text", input + "\nmessage: " + fuzz::Quoted(reference.message));
        return 0;
    }

    using std::isfinite; // or the software type's, found by its argument
    if (!isfinite(reference.value))
        fuzz::Fail("accepted values are finite", input + "\n" + Describe(reference));
    std::string shown;
    try {
        shown = cellsim::FormatNumber(cellsim::FigurePattern, reference.value, separator);
    } catch (const std::exception& e) {
        fuzz::Fail("an accepted value formats", input + "\n" + Describe(reference) + "\n" + e.what());
    }
    // The shape check needs a separator that cannot be taken for part of a
    // number; FormatNumber itself must not fail with any.
    const auto u = static_cast<unsigned char>(separator);
    const bool plain =
        !(fuzz::IsDigit(separator) || separator == '-' || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
    if (plain) {
        if (const std::string wrong = fuzz::CheckNumberShape(shown, true, separator); !wrong.empty())
            fuzz::Fail("formatted text in the promised shape",
                input + "\n" + Describe(reference) + "\ntext " + fuzz::Quoted(shown) + ": " + wrong);
    }
    return 0;
}
