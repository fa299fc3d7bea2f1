// Conversions between the page's JavaScript values and the C++ of the bindings.
#include "bindingvalues.h"

#include <emscripten/bind.h>

#include "numbertext.h"

namespace cellsim::web {

// Only a text of exactly one byte counts: "," gives ',', while an empty text, "ab" or a character
// that takes several UTF-8 bytes gives '.'.
char SeparatorFrom(const std::string& text) { return text.size() == 1 ? text[0] : '.'; }

std::string SeparatorText(char separator) { return std::string(1, separator); }

cellsim::Language LanguageFrom(const std::string& code) { return cellsim::LanguageFromCode(code); }

cellsim::fit::FitIntervals IntervalsFrom(const val& object)
{
    // Looking up a property on undefined or null throws in JavaScript, so this test must come
    // before the lookup.
    if (object.isUndefined() || object.isNull())
        return cellsim::fit::FitIntervals::Linear;
    const val choice = object["intervals"];
    // The type is tested first so that the conversion runs only on a string; a missing property
    // reads as undefined and ends up Linear.
    return choice.isString() && choice.as<std::string>() == "profile" ? cellsim::fit::FitIntervals::Profile
                                                                      : cellsim::fit::FitIntervals::Linear;
}

val ArrayOf(const std::vector<std::string>& texts)
{
    val array = val::array();
    for (std::size_t k = 0; k < texts.size(); ++k)
        array.set(k, texts[k]);
    return array;
}

val ArrayOf(const std::vector<double>& values)
{
    val array = val::array();
    for (std::size_t k = 0; k < values.size(); ++k)
        array.set(k, values[k]);
    return array;
}

val Float64ArrayOf(const std::vector<double>& values)
{
    // The view aliases the vector's storage without copying; constructing the new array from it
    // copies the elements, so the result outlives the vector.
    val view = val(emscripten::typed_memory_view(values.size(), values.data()));
    return val::global("Float64Array").new_(view);
}

val Int32ArrayOf(const std::vector<std::int32_t>& values)
{
    val view = val(emscripten::typed_memory_view(values.size(), values.data()));
    return val::global("Int32Array").new_(view);
}

std::array<std::string, cellsim::ParameterCount> TextsFrom(const val& texts)
{
    std::array<std::string, cellsim::ParameterCount> out;
    // Needs a string at each index below ParameterCount; further entries are ignored.
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        out[k] = texts[k].as<std::string>();
    return out;
}

val FiguresArray(const cellsim::TSweepResult& r)
{
    val figures = val::array();
    // An empty optional still fills its slot, so the later figures keep their indices.
    figures.set(0, r.OpenCircuitVoltage ? val(*r.OpenCircuitVoltage) : val::null());
    figures.set(1, r.ShortCircuitCurrent);
    figures.set(2, r.MaximumPower);
    figures.set(3, r.FillFactor ? val(*r.FillFactor) : val::null());
    figures.set(4, r.Efficiency);
    return figures;
}

} // namespace cellsim::web
