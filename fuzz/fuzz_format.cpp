// FormatNumber on any 80-bit pattern, with both program patterns.
//
// Input (short inputs are padded with zero bytes): byte 0 bit 0 the pattern
// (FigurePattern, AxisLabelPattern), bits 1-7 the separator (0 ".", 1 ",",
// otherwise that character when it is neither a digit, a letter nor "-",
// else "."); bytes 1-2 the caller's floating-point state
// (fuzz::SetCallerState); bytes 3-12 the number's encoding, little-endian:
// 64-bit significand, then sign and 15-bit exponent.
//
// Encodings the x87 does not support as operands - unnormals (exponent
// neither 0 nor all ones, integer bit clear), pseudo-infinities and
// pseudo-NaNs (exponent all ones, integer bit clear) - are taken for what
// the processor makes of them, and the software type alike, an invalid operand that is not a number: the
// text is "NAN", and the invalid-operation flag the processor raises on the
// way stays inside the call. A pseudo-denormal (exponent 0, integer bit set)
// is a supported operand worth 2^-16382 times its significand, so it prints
// exactly as the same value in its normal encoding (exponent 1).
//
// Properties:
// - no crash, no undefined behaviour, no exception at all;
// - the caller's floating-point state comes back exactly, flags included, and
//   the text does not depend on that state;
// - "NAN" for NaNs and unsupported encodings, "INF" / "-INF" for the
//   infinities, otherwise the shape of fuzz::CheckNumberShape;
// - ParseNumber reads the text back (group characters removed) to y with
//     |y - x| <= 0.5·10^-d + 2^-48·(|x| + 10^-d)
//   for d = 4 (FigurePattern) or 3 (AxisLabelPattern) decimals, and
//     |y - x| <= 2^-46·|x|
//   for the exponent form (15 digits). Half a unit of the last decimal is the
//   cut's rounding; the rest bounds the 18-digit decimal form (below one unit
//   of its 18th digit, i.e. 10^-16·|x|) and the read-back (a few roundings
//   to 64 bits, below 2^-61 relative). The bounds are checked exactly with
//   MPFR.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <mpfr.h>

#include "fuzzsupport.h"
#include "numbertext.h"

namespace {

using cellsim::Extended;
using fuzz::Encoding;

enum class Kind { Zero, Denormal, PseudoDenormal, Normal, Unsupported, Infinity, NotANumber };

Kind Classify(const Encoding& e)
{
    const unsigned exponent = e.signExponent & 0x7FFFu;
    const bool integerBit = e.significand >> 63;
    const std::uint64_t fraction = e.significand & ~(std::uint64_t {1} << 63);
    if (exponent == 0)
        return integerBit ? Kind::PseudoDenormal : (e.significand == 0 ? Kind::Zero : Kind::Denormal);
    if (exponent == 0x7FFF) {
        if (!integerBit)
            return Kind::Unsupported;
        return fraction == 0 ? Kind::Infinity : Kind::NotANumber;
    }
    return integerBit ? Kind::Normal : Kind::Unsupported;
}

std::string Describe(const Encoding& e, const char* pattern, char separator)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "encoding %04x %016llx, pattern \"%s\", separator ", e.signExponent,
        static_cast<unsigned long long>(e.significand), pattern);
    return buffer + fuzz::Quoted(std::string_view(&separator, 1));
}

char SeparatorOf(std::uint8_t code)
{
    if (code == 0)
        return '.';
    if (code == 1)
        return ',';
    const char c = static_cast<char>(code);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return fuzz::IsDigit(c) || letter || c == '-' ? '.' : c;
}

std::string Format(const char* pattern, Extended x, char separator, const std::string& input)
{
    try {
        return cellsim::FormatNumber(pattern, x, separator);
    } catch (const std::exception& e) {
        fuzz::Fail("FormatNumber never fails", input + "\n" + e.what());
    } catch (...) {
        fuzz::Fail("FormatNumber never fails", input + "\nan exception of unknown type");
    }
}

// The read-back bound, in exact arithmetic. The text is the shape-checked
// output, so it is finite and not zero-length.
void CheckReadBack(Extended x, const std::string& text, bool figure, char separator, const std::string& input)
{
    std::string plain;
    const char group = fuzz::GroupCharacter(separator);
    for (const char c : text)
        if (figure || c != group)
            plain += c;
    Extended y = 0;
    try {
        y = cellsim::ParseNumber(plain, separator);
    } catch (const std::exception& e) {
        fuzz::Fail("the text reads back", input + "\ntext " + fuzz::Quoted(text) + ": " + e.what());
    }

    // Wide enough for the difference of any two extended numbers.
    constexpr mpfr_prec_t Precision = 16600;
    mpfr_t mx, my, diff, bound;
    mpfr_inits2(Precision, mx, my, diff, bound, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ld(mx, fuzz::ToLongDouble(x), MPFR_RNDN);
    mpfr_set_ld(my, fuzz::ToLongDouble(y), MPFR_RNDN);
    mpfr_sub(diff, my, mx, MPFR_RNDN); // exact
    mpfr_abs(diff, diff, MPFR_RNDN);
    mpfr_abs(mx, mx, MPFR_RNDN);

    bool within;
    if (text.find('E') != std::string::npos) {
        mpfr_mul_2si(bound, mx, -46, MPFR_RNDN); // exact
        within = mpfr_lessequal_p(diff, bound);
    } else {
        // |y - x|·10^d <= 0.5 + 2^-48·(|x|·10^d + 1), the left side rounded
        // down and the right side up so that rounding never makes a failure.
        const unsigned long scale = figure ? 10000 : 1000;
        mpfr_mul_ui(diff, diff, scale, MPFR_RNDD);
        mpfr_mul_ui(bound, mx, scale, MPFR_RNDU);
        mpfr_add_ui(bound, bound, 1, MPFR_RNDU);
        mpfr_mul_2si(bound, bound, -48, MPFR_RNDU);
        mpfr_add_d(bound, bound, 0.5, MPFR_RNDU);
        within = mpfr_lessequal_p(diff, bound);
    }
    mpfr_clears(mx, my, diff, bound, static_cast<mpfr_ptr>(nullptr));
    if (!within) {
        char buffer[160];
        const long double lx = fuzz::ToLongDouble(x), ly = fuzz::ToLongDouble(y);
        std::snprintf(buffer, sizeof buffer, "\nx = %La (%.21Lg)\ny = %La (%.21Lg)", lx, lx, ly, ly);
        fuzz::Fail("the text reads back close to the value", input + "\ntext " + fuzz::Quoted(text) + buffer);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t in[13] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    const bool figure = (in[0] & 1) == 0;
    const char* const pattern = figure ? cellsim::FigurePattern : cellsim::AxisLabelPattern;
    const char separator = SeparatorOf(in[0] >> 1);
    Encoding encoding {};
    std::memcpy(&encoding.significand, in + 3, 8);
    std::memcpy(&encoding.signExponent, in + 11, 2);
    const Extended x = fuzz::FromEncoding(encoding);
    const Kind kind = Classify(encoding);
    const bool negative = encoding.signExponent >> 15;
    const std::string input = Describe(encoding, pattern, separator);

    fuzz::SetDefaultState();
    const std::string reference = Format(pattern, x, separator, input);

    fuzz::SetCallerState(in[1], in[2]);
    const fuzz::FpState before = fuzz::ReadFpState();
    const std::string hostile = Format(pattern, x, separator, input);
    const fuzz::FpState after = fuzz::ReadFpState();
    fuzz::SetDefaultState();

    if (!(after == before))
        fuzz::Fail("caller's floating-point state kept",
            input + "\nbefore: " + fuzz::Describe(before) + "\nafter:  " + fuzz::Describe(after));
    if (hostile != reference)
        fuzz::Fail("same text whatever the caller's state",
            input + "\ndefault state: " + fuzz::Quoted(reference) + "\ncaller's state: " + fuzz::Quoted(hostile));

    const auto expect = [&](std::string_view text) {
        if (reference != text)
            fuzz::Fail("the text of a special value",
                input + "\ntext " + fuzz::Quoted(reference) + ", expected " + fuzz::Quoted(text));
    };
    switch (kind) {
    case Kind::Unsupported:
    case Kind::NotANumber:
        expect("NAN");
        return 0;
    case Kind::Infinity:
        expect(negative ? "-INF" : "INF");
        return 0;
    case Kind::PseudoDenormal: {
        const Encoding normal {encoding.significand, static_cast<std::uint16_t>(encoding.signExponent | 1)};
        expect(Format(pattern, fuzz::FromEncoding(normal), separator, input));
        break;
    }
    default:
        break;
    }

    if (const std::string wrong = fuzz::CheckNumberShape(reference, figure, separator); !wrong.empty())
        fuzz::Fail("text in the promised shape", input + "\ntext " + fuzz::Quoted(reference) + ": " + wrong);
    if (reference == "NAN" || reference == "INF" || reference == "-INF")
        fuzz::Fail("a finite value gives digits", input + "\ntext " + fuzz::Quoted(reference));
    CheckReadBack(x, reference, figure, separator, input);
    return 0;
}
