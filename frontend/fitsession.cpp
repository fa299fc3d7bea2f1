/*
 * Carries a curve fit from the texts of the entry fields to its outcome, and from there to result
 * lines, notes and CSV text. FitInputsFromFields parses the texts into options;
 * FitMeasuredCurveFromFields runs the fit, writes the fitted parameters back as texts and derives
 * RMSE, residuals and the cell from those texts rather than from the solver's doubles.
 * SweepFittedCell and AddOutsideResiduals then fill further members of the same FitOutcome, so
 * they need a finished fit. The result and CSV builders take the outcome as const and read it. The
 * texts are parsed again at several stages, so the separator handed along must be the one they
 * were written with.
 */
#include "fitsession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "decimalparse.h"
#include "errors.h"
#include "exportnumber.h"
#include "fieldtext.h"
#include "numbertext.h"

namespace cellsim {

// A model value times this factor is the number in the field's unit: 0.035 becomes 35 for field 0,
// and 1500 becomes 1.5 for field 3. The fit's intervals are in model units and go through it
// before they are shown or compared with a field's value.
double FieldUnitsPerModelUnit(int field) { return field == 0 ? 1000.0 : field == 3 ? 0.001 : 1.0; }

// Six significant digits, for display; text that must read back exactly goes through ExactNumber.
std::string ApproximateText(double x, char separator)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", x);
    std::string text = buffer;
    // The C locale decides which decimal mark snprintf writes, so both marks are replaced. %g puts
    // in no grouping marks, so a point or comma found here is the decimal one.
    for (char& c : text)
        if (c == '.' || c == ',')
            c = separator;
    return text;
}

namespace {

// |x| as decimal digits: those of its shortest round-trip text (31.9945,
// not the 31.99449999… the double holds, so a value rounds as it reads) and
// the decimal exponent of the first.
struct Expansion {
    // Stays false for negative zero, because ExpansionOf returns before it looks at a sign.
    bool Negative = false;
    std::string Digits; // empty for zero
    int Exponent = 0;
};
// Takes ExactNumber's text apart instead of computing with logarithms, so the exponent cannot be
// off by one near a power of ten. Expects a finite x, since a character that is not the sign, the
// point or part of the exponent is taken for a digit.
Expansion ExpansionOf(double x)
{
    Expansion e;
    if (x == 0)
        return e;
    // "31.9945", "1.9109e-10", "1e+300": digits, a point, an exponent.
    const std::string text = ExactNumber(x);
    std::size_t k = 0;
    if (text[k] == '-') {
        e.Negative = true;
        ++k;
    }
    // Without an exponent mark find_first_of gives npos, the largest size_t, and min turns that
    // into the length of the text.
    const std::size_t mark = std::min(text.find_first_of("eE"), text.size());
    int point = -1; // digits before the point
    int leadingZeros = 0;
    // Traced for 0.0446: the zero before the point and the one after it are counted, not stored,
    // so leadingZeros is 2, point is 1 and Digits is "446". The exponent comes out as 1 - 1 - 2 +
    // 0 = -2, the place of the first 4.
    for (; k < mark; ++k) {
        if (text[k] == '.') {
            // Counts the skipped zeros as well, so that point is a position in the written number;
            // the exponent's formula takes them off again.
            point = static_cast<int>(e.Digits.size()) + leadingZeros;
        } else if (e.Digits.empty() && text[k] == '0') {
            ++leadingZeros;
        } else {
            e.Digits += text[k];
        }
    }
    // A text without a point, such as "1200" or "3e+20", has it after its last digit.
    if (point < 0)
        point = static_cast<int>(e.Digits.size()) + leadingZeros;
    // atoi starts behind the "e" and accepts either sign: "e-10" gives -10 and "e+300" gives 300.
    const int exponent = mark < text.size() ? std::atoi(text.c_str() + mark + 1) : 0;
    // The first digit's place: point − 1 counted from the first written digit.
    e.Exponent = point - 1 - leadingZeros + exponent;
    return e;
}

// x rounded half up to a multiple of 10^place: the multiple's digits ("0"
// for none); a carry lengthens them ("996" at 10^-1 of 9.96 gives "100").
struct Rounded {
    bool Negative = false;
    std::string Digits = "0";
    // The power of ten of the last digit, so the number is Digits times 10^Place.
    int Place = 0;
};
// Works on the magnitude and carries the sign separately, so halves go away from zero: -2.5 at
// place 0 gives -3. Since the digits are those of the shortest text, 31.9945 at place -3 gives
// 31.995 even though the stored double lies slightly below the half.
Rounded RoundedAt(double x, int place)
{
    const Expansion e = ExpansionOf(x);
    Rounded r{e.Negative, "0", place};
    if (e.Digits.empty())
        return r;
    // How many leading digits of x stand at the place or above it. For 31.9945 at place -2 that is
    // 1 + 2 + 1 = 4, the digits "3199".
    const int keep = e.Exponent - place + 1;
    // The first digit lies two or more places below the rounding place, so x is under a tenth of a
    // unit and rounds to zero.
    if (keep < 0)
        return r;
    // The first digit is the one just below the place and alone decides between zero and one unit:
    // 0.07 at place -1 gives "1", which is 0.1.
    if (keep == 0) {
        if (e.Digits[0] >= '5')
            r.Digits = "1";
        return r;
    }
    std::string digits = e.Digits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(keep), e.Digits.size()));
    // A value with fewer digits than asked for is filled with zeros, so 12 at place -2 becomes
    // "1200" and reads 12.00, showing the precision.
    digits.append(static_cast<std::size_t>(keep) - digits.size(), '0');
    // The first dropped digit settles the rounding, as a half goes up whatever follows it.
    if (static_cast<std::size_t>(keep) < e.Digits.size() && e.Digits[static_cast<std::size_t>(keep)] >= '5') {
        std::size_t k = digits.size();
        // The carry turns trailing nines to zeros and stops at the first other digit: 2.96 at
        // place -1 starts as "29", becomes "20" and then "30", read as 3.0.
        while (k > 0 && digits[k - 1] == '9')
            digits[--k] = '0';
        if (k == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[k - 1];
    }
    r.Digits = digits;
    return r;
}

// The digits down to their place, zeros kept: plain for a leading digit
// from 10^-4 up to below 10^6, else with an exponent.
std::string RoundedText(Rounded r, char separator)
{
    // A value rounded to zero loses its sign but keeps its decimals: -0.004 at place -2 reads
    // "0.00". Outside places -4 to -1 it is a bare "0".
    if (r.Digits.find_first_not_of('0') == std::string::npos)
        return r.Place < 0 && r.Place >= -4 ? "0" + std::string(1, separator) + std::string(static_cast<std::size_t>(-r.Place), '0')
                                            : "0";
    const int count = static_cast<int>(r.Digits.size());
    // The power of ten of the first digit, taken after rounding, so a carry can move a number
    // across the limit between plain and exponent form.
    const int leading = r.Place + count - 1;
    std::string text = r.Negative ? "-" : "";
    if (leading >= -4 && leading < 6) {
        // Digits above the units place are filled up with zeros: "45" at place 2 reads 4500.
        if (r.Place >= 0)
            return text + r.Digits + std::string(static_cast<std::size_t>(r.Place), '0');
        // The place is negative here, so at least one digit is left behind the separator: "3199"
        // at place -2 splits into 31 and 99.
        if (leading >= 0)
            return text + r.Digits.substr(0, static_cast<std::size_t>(leading + 1)) + separator +
                   r.Digits.substr(static_cast<std::size_t>(leading + 1));
        // The number is below 1, and the zeros between the separator and the first digit have to
        // be written out: "45" at place -3 has leading -2, hence one zero, and reads 0.045.
        return text + "0" + separator + std::string(static_cast<std::size_t>(-leading - 1), '0') + r.Digits;
    }
    // One digit before the separator, the rest behind it: "191" at place -12 reads 1.91e-10. A
    // single digit gets no separator.
    text += r.Digits[0];
    if (count > 1)
        text += separator + r.Digits.substr(1);
    return text + "e" + std::to_string(leading);
}

// The state of field k after the fit: its interval, or why it has none.
std::string FieldState(const FitOutcome& outcome, int k, char separator, Language language)
{
    // A negative index marks a field whose value the fit takes as given.
    const int j = FitParameterOfField[k];
    if (j < 0)
        return measured::GivenText.In(language);
    const auto u = static_cast<std::size_t>(j);
    const fit::FitResult& r = outcome.Result;
    // The order of these tests decides which state is reported when more than one applies; being
    // held comes first.
    if (r.Held[u])
        return measured::HeldText.In(language);
    // Has to come before the general bound test, which would otherwise claim this case too.
    if (r.Bound[u] == fit::AtBound::Infinity)
        return measured::AtInfinity.In(language);
    if (r.Bound[u] != fit::AtBound::None)
        return measured::AtItsBound.In(language);
    // Also guards the dereferences below, since the interval is optional.
    if (!r.Interval95[u])
        return measured::NotDetermined.In(language);
    const double scale = FieldUnitsPerModelUnit(k);
    // The ends are written to six digits here. FitResultLines puts the rounded interval in place
    // of this text when there is one, while MeasuredCsvBlock writes it as it is.
    return std::string(measured::Interval95Caption.In(language)) + " " +
           ApproximateText(r.Interval95[u]->first * scale, separator) + " … " +
           ApproximateText(r.Interval95[u]->second * scale, separator);
}

// The same key whatever the display language, for use in the CSV comment lines.
const char* ConventionKey(fit::SignConvention c) { return c == fit::SignConvention::Load ? "load" : "generator"; }

// A tab or a space could not be seen as a value in a comment line, so these two are spelled out.
std::string DelimiterName(char c)
{
    switch (c) {
    case '\t':
        return "tab";
    case ' ':
        return "space";
    default:
        return std::string(1, c);
    }
}

} // namespace

// Lets the interval decide how many digits the value is given. With an interval strictly around
// the value, the second significant digit of the distance to the nearer end sets the place:
// 31.9945 within 31.95 … 32.05 has a nearer side of about 0.0445, so the place is -3 and the
// result is 31.995 (31.950 … 32.050). Otherwise the value gets four significant digits and the
// result holds no interval.
RoundedValue RoundedToUncertainty(double value, const std::optional<std::pair<double, double>>& interval,
                                  char separator)
{
    // Infinity and NaN have no digits to take apart, so they go out as printf writes them.
    if (!std::isfinite(value))
        return {ApproximateText(value, separator), std::nullopt};
    // Both comparisons are strict: a value on or outside an end, or an end that is NaN, leads to
    // the four-digit form below.
    if (interval && interval->first < value && value < interval->second) {
        const double smaller = std::min(value - interval->first, interval->second - value);
        if (std::isfinite(smaller) && smaller > 0) {
            // Two significant digits of the smaller side (0.0446 → 45 × 10^-3;
            // 0.0996 → 10 × 10^-2) set the place.
            const Expansion side = ExpansionOf(smaller);
            // Rounded once just to see whether two digits carry into three, as 99.6 does to 100;
            // the place then moves up by one so that two digits remain.
            const Rounded two = RoundedAt(smaller, side.Exponent - 1);
            int place = side.Exponent - 1 + (two.Digits.size() > 2 ? 1 : 0);
            // No more than 17 significant digits of the value.
            if (value != 0)
                place = std::max(place, ExpansionOf(value).Exponent - 16);
            // Value and ends share one place, so their last digits can be compared directly.
            return {RoundedText(RoundedAt(value, place), separator),
                    std::make_pair(RoundedText(RoundedAt(interval->first, place), separator),
                                   RoundedText(RoundedAt(interval->second, place), separator))};
        }
    }
    // Zero has no leading digit to count from; without this return it would come out as "0.000".
    if (value == 0)
        return {"0", std::nullopt};
    // Four significant digits; a carry (9.9996 → 10.00) keeps four.
    Rounded four = RoundedAt(value, ExpansionOf(value).Exponent - 3);
    // A carry that lengthens the digits leaves a 1 followed by zeros, so the digit dropped here is
    // a zero and the number stays the same while its place moves up by one.
    if (four.Digits.size() > 4) {
        four.Digits.pop_back();
        ++four.Place;
    }
    return {RoundedText(four, separator), std::nullopt};
}

// Starts from the text in the outcome, not from the solver's double, so what is shown is the
// field's own number with fewer digits. Fields that were given, held or driven to infinity come
// back with their text unchanged.
RoundedValue RoundedFieldValue(const FitOutcome& outcome, int field, char separator)
{
    const std::string& text = outcome.Texts[static_cast<std::size_t>(field)];
    const int j = FitParameterOfField[field];
    if (j < 0)
        return {text, std::nullopt};
    const auto u = static_cast<std::size_t>(j);
    const fit::FitResult& r = outcome.Result;
    // A held value is repeated as it was entered, and one at infinity has no digits to round.
    if (r.Held[u] || r.Bound[u] == fit::AtBound::Infinity)
        return {text, std::nullopt};
    const double value = ModelValueFromEntered(ParseNumber(text, separator));
    std::optional<std::pair<double, double>> interval;
    // A parameter stopped at a bound is passed on without an interval, which gives it four
    // significant digits.
    if (r.Bound[u] == fit::AtBound::None && r.Interval95[u]) {
        const double scale = FieldUnitsPerModelUnit(field);
        interval = std::make_pair(r.Interval95[u]->first * scale, r.Interval95[u]->second * scale);
    }
    return RoundedToUncertainty(value, interval, separator);
}

// Puts the unit between the value and its interval, as in "12.30 V (12.10 … 12.50)". A null or
// empty unit is left out together with its space.
std::string RoundedValueText(const RoundedValue& rounded, const char* unit)
{
    std::string text = rounded.Value;
    if (unit && *unit)
        text += std::string(" ") + unit;
    if (rounded.Interval)
        text += " (" + rounded.Interval->first + " … " + rounded.Interval->second + ")";
    return text;
}

// Parses just the texts the fit depends on: area (field 1), temperature (field 6) and the held
// parameters. A parameter left free may have an unreadable text, and its Held entry is not filled
// in. FitFieldProblem tries the same fields and reports what they throw, so calling it first gives
// a message instead of an exception here. The objective is chosen separately by ChooseObjective.
FitInputs FitInputsFromFields(const FieldTexts& texts, const HeldParameters& held, char separator)
{
    FitInputs inputs;
    inputs.Texts = texts;
    inputs.Options.Area = fit::FieldTextValue(1, texts[1], separator);
    inputs.Options.Temperature = fit::FieldTextValue(6, texts[6], separator);
    for (int j = 0; j < fit::FitParameterCount; ++j)
        if (held[static_cast<std::size_t>(j)])
            inputs.Options.Held[static_cast<std::size_t>(j)] =
                fit::FieldTextValue(FieldOfFitParameter[j], texts[static_cast<std::size_t>(FieldOfFitParameter[j])],
                                    separator);
    return inputs;
}

// Returns the first field, in field order, whose text the fit needs and cannot read, with a
// message in the given language; nothing when the needed ones can be read. Keep its choice of
// fields in step with FitInputsFromFields.
std::optional<FieldProblem> FitFieldProblem(const FieldTexts& texts, const HeldParameters& held, char separator,
                                            Language language)
{
    // Marked first and checked afterwards, because the fit's parameters are numbered differently
    // from the fields and the problem reported should be the first by field.
    bool needed[ParameterCount] = {};
    needed[1] = needed[6] = true;
    for (int j = 0; j < fit::FitParameterCount; ++j)
        if (held[static_cast<std::size_t>(j)])
            needed[FieldOfFitParameter[j]] = true;
    for (int k = 0; k < ParameterCount; ++k) {
        if (!needed[k])
            continue;
        try {
            // The value is thrown away; what counts is whether reading it throws.
            fit::FieldTextValue(k, texts[static_cast<std::size_t>(k)], separator);
        } catch (const std::exception& error) {
            return FieldProblem{k, measured::FieldErrorText(k, ErrorText(error, language), language)};
        }
    }
    return std::nullopt;
}

// Checks ranges after the texts have been parsed, where FitFieldProblem checks that they can be
// parsed. The result is a field number, not a fit parameter's index, or -1 when nothing is out of
// range; area and temperature are looked at before the held parameters.
int ImpossibleInputField(const FitInputs& inputs)
{
    const fit::FitOptions& o = inputs.Options;
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(o.Area > 0) || !std::isfinite(o.Area))
        return 1;
    if (!(o.Temperature > 0) || !std::isfinite(o.Temperature))
        return 6;
    for (int j = 0; j < fit::FitParameterCount; ++j) {
        const auto& held = o.Held[static_cast<std::size_t>(j)];
        // A free parameter has no entered value to judge.
        if (!held)
            continue;
        const double x = *held;
        bool possible = true;
        // The cases without isfinite still refuse NaN, as it fails their comparisons. An infinite
        // Rsh is let through, whereas Jph, J0 and Rs must be finite.
        switch (j) {
        case fit::FitJph:
            possible = std::isfinite(x);
            break;
        case fit::FitJ0:
            possible = x >= fit::MinimumSaturationCurrentDensity && std::isfinite(x);
            break;
        case fit::FitRsh:
            possible = x > 0; // +infinity: no shunt
            break;
        case fit::FitRs:
            possible = x >= 0 && std::isfinite(x);
            break;
        case fit::FitN:
            possible = x >= fit::MinimumDiodeFactor && x <= fit::MaximumDiodeFactor;
            break;
        default:
            break;
        }
        if (!possible)
            return FieldOfFitParameter[j];
    }
    return -1;
}

// Runs in a fixed order: the fit, the readable texts for its parameters, the values those texts
// give, and then the figures of these values. Typing the shown texts into the fields therefore
// describes the same cell as the outcome. Figures is not set here; SweepFittedCell does that.
FitOutcome FitMeasuredCurveFromFields(const fit::MeasuredCurve& curve, const FitInputs& inputs, char separator,
                                      std::function<void()> monitor, std::function<void(fit::FitStage)> stage)
{
    // A copy, so that the callbacks are not stored in the caller's inputs.
    fit::FitOptions options = inputs.Options;
    options.Monitor = std::move(monitor);
    options.Stage = std::move(stage);
    FitOutcome outcome;
    outcome.Result = fit::FitMeasuredCurve(curve.Voltages, curve.Currents, options);
    outcome.Texts = inputs.Texts;
    // The texts to type (held ones as they are, readable ones for the
    // fitted), and the doubles they give: the outcome is of those.
    std::array<std::string, fit::FitParameterCount> settled;
    // Entries left empty here belong to the parameters that still need a readable text; the filled
    // ones are already decided.
    for (int j = 0; j < fit::FitParameterCount; ++j) {
        const auto u = static_cast<std::size_t>(j);
        if (outcome.Result.Held[u])
            settled[u] = outcome.Texts[static_cast<std::size_t>(FieldOfFitParameter[j])];
        else if (outcome.Result.Bound[u] == fit::AtBound::Infinity)
            settled[u] = NoShuntFieldText;
    }
    // Needs the result of the fit above. It takes options.Monitor because monitor itself has been
    // moved from.
    const auto fitted = fit::ReadableFitTexts(curve.Voltages, curve.Currents, outcome.Result, options.Area,
                                              options.Temperature, settled, separator, options.Monitor);
    fit::FitValues used{};
    // Puts the text into the outcome and reads it back at once, so used holds the possibly rounded
    // value and not the solver's.
    for (int j = 0; j < fit::FitParameterCount; ++j) {
        const auto u = static_cast<std::size_t>(j);
        const int field = FieldOfFitParameter[j];
        std::string& text = outcome.Texts[static_cast<std::size_t>(field)];
        text = fitted[u];
        used[u] = fit::FieldTextValue(field, text, separator);
    }
    // Evaluates the curve again with the values read back, so RMSE, fitted currents and residuals
    // belong to the texts and can differ slightly from the solver's optimum.
    const fit::Evaluation evaluation =
        fit::EvaluateFit(curve.Voltages, curve.Currents, used, options.Area, options.Temperature);
    outcome.Rmse = evaluation.Rmse;
    outcome.FittedCurrents = evaluation.ModelCurrents;
    outcome.Residuals = evaluation.Residuals;
    // Taken from the measured points alone, independent of the fitted parameters.
    outcome.Measured = fit::FiguresOfMeasuredCurve(curve.Voltages, curve.Currents);
    outcome.Irradiance = inputs.Irradiance;
    outcome.DarkObjective = inputs.DarkObjective;
    outcome.Dark = curve.Reading.Dark;
    outcome.MeasuredEfficiency = fit::EfficiencyPercent(outcome.Measured.MaximumPower, options.Area, inputs.Irradiance);
    std::string texts[ParameterCount];
    for (int k = 0; k < ParameterCount; ++k)
        texts[k] = outcome.Texts[static_cast<std::size_t>(k)];
    // Built after the loop above has replaced the texts; earlier it would still describe the
    // values entered before the fit.
    outcome.Cell = CellParametersFromTexts(texts, separator);
    outcome.Continuous =
        fit::FiguresOfCell(fit::DiodeCellFromParameters(outcome.Cell), outcome.Cell.Area, inputs.Irradiance);
    return outcome;
}

// An objective asked for wins over the choice by curve. Without one, a dark curve gets Log and
// another gets Current. DarkObjective is true just when Log was picked for a dark curve without
// being asked for, and that is what makes FitNoteKeys mention it.
void ChooseObjective(FitInputs& inputs, const fit::Reading& reading, std::optional<fit::FitObjective> asked)
{
    inputs.DarkObjective = !asked && reading.Dark;
    inputs.Options.Objective = asked ? *asked : inputs.DarkObjective ? fit::FitObjective::Log : fit::FitObjective::Current;
}

// Replaces the photocurrent's text for a dark curve if that parameter is held; a free one is left
// as it is. The fit parses its held values in FitInputsFromFields, so the replacement has to
// happen before that call to have an effect.
FieldTexts FitFieldTexts(const FieldTexts& texts, const HeldParameters& held, const fit::Reading& reading)
{
    FieldTexts out = texts;
    if (reading.Dark && held[fit::FitJph])
        out[static_cast<std::size_t>(FieldOfFitParameter[fit::FitJph])] = DarkPhotocurrentText;
    return out;
}

// A blank text leaves its side of the window open. Throws an Exception that names the side when a
// text is not a finite number, or when the lower limit is above the upper one.
VoltageRange VoltageRangeFromTexts(const std::string& from, const std::string& to, char separator,
                                   Language language)
{
    VoltageRange range;
    const auto side = [&](const std::string& text, const Message& name, std::optional<double>& out) {
        // An empty text and one of just spaces and tabs both give npos here, and out then stays
        // unset.
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
            return;
        const std::size_t last = text.find_last_not_of(" \t");
        const std::string trimmed = text.substr(first, last - first + 1);
        // The parsed value is stored before it is checked, which does no harm: the throw below
        // discards the whole range.
        out = fit::ParseDecimal(trimmed, separator);
        if (!out || !std::isfinite(*out))
            throw Exception(std::string(name.In(language)) + ": '" + trimmed + "' " +
                            measured::NotAVoltageText.In(language));
    };
    // The lower side is read first, so with two bad texts its message is the one reported.
    side(from, measured::VoltageFromName, range.Minimum);
    side(to, measured::VoltageToName, range.Maximum);
    // Can be tested only when both sides are given. Equal limits pass and select a single voltage.
    if (range.Minimum && range.Maximum && *range.Minimum > *range.Maximum)
        throw Exception(std::string(measured::VoltageFromName.In(language)) + ": " +
                        measured::VoltageRangeOrderText.In(language));
    return range;
}

// Overwrites both limits, so an open side of range also replaces a limit that options already had.
fit::ReadOptions WithVoltageRange(fit::ReadOptions options, const VoltageRange& range)
{
    options.MinimumVoltage = range.Minimum;
    options.MaximumVoltage = range.Maximum;
    return options;
}

// Computes residuals for the points of the whole curve that the fit's voltage window left out,
// using the fitted parameters unchanged. The window is taken from the fitted curve's reading, and
// the parameters from the texts in outcome, so it must follow FitMeasuredCurveFromFields.
void AddOutsideResiduals(FitOutcome& outcome, const fit::MeasuredCurve& whole, const fit::MeasuredCurve& fitted,
                         char separator)
{
    // Cleared before the early return below, so a curve without outside points does not keep those
    // of an earlier call.
    outcome.OutsideVoltages.clear();
    outcome.OutsideResiduals.clear();
    const std::optional<double>& minimum = fitted.Reading.MinimumVoltage;
    const std::optional<double>& maximum = fitted.Reading.MaximumVoltage;
    std::vector<double> voltages;
    std::vector<double> currents;
    for (std::size_t k = 0; k < std::min(whole.Voltages.size(), whole.Currents.size()); ++k) {
        const double v = whole.Voltages[k];
        // A point exactly on a limit belongs to the window. With neither limit set no point is
        // outside.
        if ((minimum && v < *minimum) || (maximum && v > *maximum)) {
            voltages.push_back(v);
            currents.push_back(whole.Currents[k]);
        }
    }
    if (voltages.empty())
        return;
    fit::FitValues used{};
    for (int j = 0; j < fit::FitParameterCount; ++j) {
        const int field = FieldOfFitParameter[j];
        // Reads the same texts that gave the fit its values, so residuals inside and outside the
        // window come from one set of parameters.
        used[static_cast<std::size_t>(j)] =
            fit::FieldTextValue(field, outcome.Texts[static_cast<std::size_t>(field)], separator);
    }
    const fit::Evaluation evaluation =
        fit::EvaluateFit(voltages, currents, used, fit::FieldTextValue(1, outcome.Texts[1], separator),
                         fit::FieldTextValue(6, outcome.Texts[6], separator));
    // Moved after the evaluation, which still needs the voltages.
    outcome.OutsideVoltages = std::move(voltages);
    outcome.OutsideResiduals = evaluation.Residuals;
}

// Sweeps the cell that the fit left in the outcome and records either the figures or the error. A
// cancelled run goes on to the caller instead of being stored as a sweep error.
void SweepFittedCell(FitOutcome& outcome, char separator, const SweepMonitor& monitor)
{
    try {
        double lastCurrent = 0;
        // The callback overwrites lastCurrent at each point, so after the sweep it holds the
        // current of the last one.
        outcome.Figures = SweepCurve(outcome.Cell, [&lastCurrent](double, double i) { lastCurrent = i; },
                                     {.Method = TSweepMethod::Fast, .Monitor = monitor, .DecimalSeparator = separator});
        // A negative current means the cell still delivers power, so a sweep that ends on one has
        // not reached open circuit.
        outcome.SweepEndedShortOfOpenCircuit = lastCurrent < 0;
        // Wipes the error of an earlier failed sweep, as FitResultLines would otherwise work from
        // a stale state.
        outcome.SweepError.clear();
        outcome.SweepErrorClass.clear();
    } catch (const ERunCancelled&) {
        throw;
    } catch (const Exception& e) {
        // Drops the figures of an earlier sweep; their absence is how FitResultLines and
        // FitNoteKeys see that the sweep failed.
        outcome.Figures.reset();
        outcome.SweepEndedShortOfOpenCircuit = false;
        outcome.SweepError = e.Message();
        outcome.SweepErrorClass = e.ClassName();
    }
}

// Gives the area in the form field 1 takes, or nothing when the file states none.
std::optional<std::string> StatedAreaFieldText(const fit::Reading& reading, char separator)
{
    if (!reading.StatedArea)
        return std::nullopt;
    return fit::ShortestFieldText(1, *reading.StatedArea, separator);
}

// Empty when no row was left out; otherwise a caption followed by the rows' line numbers.
std::string LeftOutText(const fit::Reading& reading, Language language)
{
    if (reading.LeftOut.empty())
        return {};
    std::vector<std::size_t> lines;
    lines.reserve(reading.LeftOut.size());
    for (const fit::LeftOutRow& row : reading.LeftOut)
        lines.push_back(row.Line);
    return std::string(measured::LeftOutCaption.In(language)) + " " + measured::LeftOutLinesText(lines, language);
}

std::string LowTemperatureText(double temperature, Language language)
{
    // Negated so that a NaN temperature gives no note. The returned text carries the note prefix,
    // unlike the one from FitNoteText.
    if (!(temperature < LowestPlausibleTemperature))
        return {};
    return std::string(measured::NotePrefix.In(language)) + measured::LowTemperatureNote.In(language);
}

// Collects language-independent keys in the order in which the notes appear; FitNoteText turns
// them into sentences. A new key needs a text there too, or the bare key is shown.
std::vector<std::string> FitNoteKeys(const FitOutcome& outcome)
{
    std::vector<std::string> keys;
    if (outcome.DarkObjective)
        keys.emplace_back("objective-log-dark");
    if (outcome.Cell.Temperature < LowestPlausibleTemperature)
        keys.emplace_back("low-temperature");
    // These two notes speak about the sweep and make no sense when it failed.
    if (outcome.Figures) {
        if (outcome.SweepEndedShortOfOpenCircuit)
            keys.emplace_back("open-circuit-beyond-sweep");
        // Steps too coarse for a small photocurrent; a dark curve has none,
        // and no figures to be rough.
        if (!outcome.Dark && !(outcome.Cell.PhotocurrentDensity * outcome.Cell.Area >= 1e-3))
            keys.emplace_back("coarse-current-steps");
    }
    // The efficiency is optional, so its presence is tested before its value.
    if (outcome.Continuous.Efficiency && *outcome.Continuous.Efficiency > measured::PlausibleEfficiencyLimit)
        keys.emplace_back("implausible-efficiency");
    if (!fit::ConditionalParameters(outcome.Result).empty())
        keys.emplace_back("intervals-conditional");
    if (!fit::OpenIntervalParameters(outcome.Result).empty())
        keys.emplace_back("intervals-open");
    return keys;
}

// A key without a text here is returned as it is. That includes the two interval keys, whose
// sentences need the list of parameters and come from the overloads below.
std::string FitNoteText(const std::string& key, Language language)
{
    if (key == "low-temperature")
        return measured::LowTemperatureNote.In(language);
    if (key == "open-circuit-beyond-sweep")
        return measured::OpenCircuitBeyondSweepNote.In(language);
    if (key == "coarse-current-steps")
        return measured::CoarseCurrentStepsNote.In(language);
    if (key == "implausible-efficiency")
        return measured::ImplausibleEfficiencyNote.In(language);
    if (key == "objective-log-dark")
        return ObjectiveLogDarkNote.In(language);
    return key;
}

// Ends the sentence on intervals with the symbols of the parameters concerned, given as fit
// indices and mapped to fields for their names. Other keys go to the plain overload and ignore the
// list.
std::string FitNoteText(const std::string& key, const std::vector<int>& parameters, Language language)
{
    const bool conditional = key == "intervals-conditional";
    if (!conditional && key != "intervals-open")
        return FitNoteText(key, language);
    std::string text = (conditional ? IntervalsConditionalNote : IntervalOpenNote).In(language);
    // The separator goes before each symbol except the first, so a single parameter has none.
    for (std::size_t k = 0; k < parameters.size(); ++k)
        text += (k > 0 ? ListSeparator.In(language) : "") +
                std::string(ParameterFieldNames[FieldOfFitParameter[parameters[k]]].Symbol);
    return text;
}

std::string FitNoteText(const std::string& key, const fit::FitResult& result, Language language)
{
    // Picks the list that fits the key. Keys unrelated to intervals get the conditional list as
    // well, which the overload above does not use for them.
    return FitNoteText(key,
                       key == "intervals-open" ? fit::OpenIntervalParameters(result) : fit::ConditionalParameters(result),
                       language);
}

std::string PointCountText(std::size_t points, Language language)
{
    return language == Language::English ? std::to_string(points) + " points" : "点の数: " + std::to_string(points);
}

// Builds the result as lines of cells: most have one cell, the table's header and rows have four,
// and a blank line is a single empty cell. Needs an outcome whose texts were written with this
// separator, since area, temperature and parameters are parsed again here.
std::vector<ResultLine> FitResultLines(const fit::MeasuredCurve& curve, const FitOutcome& outcome, char separator,
                                       Language language)
{
    std::vector<ResultLine> lines;
    lines.push_back({std::string(measured::FileCaption.In(language)) + ": " + curve.Name});
    lines.push_back({PointCountText(curve.Voltages.size(), language)});
    // The voltage window, and how many points of the file it left out.
    if (curve.Reading.MinimumVoltage || curve.Reading.MaximumVoltage) {
        // A side as its shortest text; an open one as the infinity it stands for.
        const auto side = [separator](const std::optional<double>& v, const char* open) {
            if (!v)
                return std::string(open);
            // ExactNumber writes a point whatever the locale, so that is the one mark to replace.
            std::string text = ExactNumber(*v);
            for (char& c : text)
                if (c == '.')
                    c = separator;
            return text;
        };
        // LeftOut can hold rows with other reasons; counting them all would blame the voltage
        // window for them.
        const auto outside = std::count_if(curve.Reading.LeftOut.begin(), curve.Reading.LeftOut.end(),
                                           [](const fit::LeftOutRow& row) { return row.Reason == "outside-voltage-range"; });
        lines.push_back({measured::VoltageRangeText(side(curve.Reading.MinimumVoltage, "−∞"),
                                                    side(curve.Reading.MaximumVoltage, "∞"),
                                                    static_cast<std::size_t>(outside), language)});
    }
    // Which area the fit took where the file states one: the file's or the field's.
    if (const auto stated = StatedAreaFieldText(curve.Reading, separator)) {
        const std::string& used = outcome.Texts[1];
        // Compares numbers instead of texts, so a field reading 4.00 still counts as the file's 4.
        const bool fromFile = fit::FieldTextValue(1, used, separator) == *curve.Reading.StatedArea;
        lines.push_back({measured::AreaUsedText(used, *stated, fromFile, language)});
    }
    if (const std::string note = LowTemperatureText(fit::FieldTextValue(6, outcome.Texts[6], separator), language);
        !note.empty())
        lines.push_back({note});
    lines.push_back({""});
    for (int k = 0; k < ParameterCount; ++k) {
        const FieldName& field = ParameterFieldNames[k];
        // The symbols are the English captions; the area has none of its
        // own ("Area", 面積), which would only repeat its name.
        const char* symbol = language == Language::English ? ParameterFieldMessages[k].Caption.English : field.Symbol;
        const std::string named = k == 1 ? std::string(measured::ParameterNames[k].In(language))
                                         : std::string(measured::ParameterNames[k].In(language)) + " " + symbol;
        // The value rounded to its uncertainty, and the field's text
        // beside it where that is longer.
        const RoundedValue rounded = RoundedFieldValue(outcome, k, separator);
        const std::string& text = outcome.Texts[static_cast<std::size_t>(k)];
        std::string state = FieldState(outcome, k, separator, language);
        // The rounded interval replaces the six-digit one from FieldState, so its ends have the
        // same last place as the value in front of it.
        if (rounded.Interval)
            state = std::string(measured::Interval95Caption.In(language)) + " " + rounded.Interval->first + " … " +
                    rounded.Interval->second;
        // Rounding hides digits that are needed to reproduce the fit, so the full text is added
        // whenever it differs.
        if (rounded.Value != text)
            state += std::string("; ") + measured::FieldTextCaption.In(language) + " " + text;
        lines.push_back({named + " = " + rounded.Value + (*field.Unit ? std::string(" ") + field.Unit : "") + "  (" +
                         state + ")"});
    }
    lines.push_back({""});
    lines.push_back({"RMSE = " + ApproximateText(outcome.Rmse, separator) + " A"});
    if (outcome.Result.Intervals == fit::FitIntervals::Profile)
        lines.push_back({ProfileIntervalsCaption.In(language)});
    lines.push_back({""});

    // Shown just when it departs from the standard, as the efficiencies below depend on it. The
    // factor 1000 is for display.
    if (outcome.Irradiance != fit::StandardIrradiance) {
        lines.push_back({measured::IrradianceText(ApproximateText(outcome.Irradiance * 1000, separator), language)});
        lines.push_back({""});
    }
    // The first cell is empty because the column under it holds the names of the figures.
    lines.push_back({"", std::string(measured::MeasuredColumn.In(language)),
                     std::string(measured::FittedColumn.In(language)),
                     std::string(measured::ContinuousColumn.In(language))});
    const auto figure = [&](const std::optional<double>& x) { return FigureText(x, separator); };
    // Brings measured amperes and watts to the mA and mW of the table. The swept and continuous
    // figures go in unscaled. A missing figure stays missing and does not become zero.
    const auto scaled = [](const std::optional<double>& x) {
        return x ? std::optional<double>(*x * 1000) : std::nullopt;
    };
    // Null when the sweep failed or was not run; the fitted column then has no values, and the
    // line after the table gives the error.
    const TSweepResult* f = outcome.Figures ? &*outcome.Figures : nullptr;
    const fit::MeasuredFigures& m = outcome.Measured;
    const fit::CellFigures& c = outcome.Continuous;
    // Where the measured curve stops short of open circuit its Voc and FF
    // are not "----" but say why.
    const std::string shortOfVoc =
        MeasuredEndsBeforeOpenCircuit(curve, m) ? std::string(measured::EndsBeforeOpenCircuit.In(language)) : "";
    const struct {
        const Message& name;
        const char* unit;
        std::optional<double> measured;
        std::optional<double> fitted;
        std::optional<double> continuous;
        // Marks the figures that cannot be had without reaching open circuit, where the reason may
        // stand in for a missing measured value.
        bool needsOpenCircuit;
    } rows[] = {
        {measured::ShortCircuitCurrentName, "mA", scaled(m.ShortCircuitCurrent),
         f ? std::optional<double>(f->ShortCircuitCurrent) : std::nullopt, c.ShortCircuitCurrent, false},
        {measured::OpenCircuitVoltageName, "V", m.OpenCircuitVoltage, f ? f->OpenCircuitVoltage : std::nullopt,
         c.OpenCircuitVoltage, true},
        {measured::MaximumPowerName, "mW", scaled(m.MaximumPower),
         f ? std::optional<double>(f->MaximumPower) : std::nullopt, c.MaximumPower, false},
        {measured::FillFactorName, "", m.FillFactor, f ? f->FillFactor : std::nullopt, c.FillFactor, true},
        {measured::EfficiencyName, "%", outcome.MeasuredEfficiency,
         f ? std::optional<double>(f->Efficiency) : std::nullopt, c.Efficiency, false},
    };
    // A dark curve has no photocurrent and delivers no power: no figures.
    const bool dark = curve.Reading.Dark;
    // The cells of a dark curve are left blank, while the names and units remain, so the table
    // keeps its shape.
    for (const auto& row : rows)
        lines.push_back({std::string(row.name.In(language)) + (*row.unit ? std::string(" (") + row.unit + ")" : ""),
                         dark ? std::string()
                         : row.needsOpenCircuit && !row.measured && !shortOfVoc.empty() ? shortOfVoc
                                                                                        : figure(row.measured),
                         dark ? std::string() : figure(row.fitted), dark ? std::string() : figure(row.continuous)});
    if (!f)
        lines.push_back({std::string(measured::SweepFailedText.In(language)) + ErrorBoxText(ErrorText(outcome.SweepErrorClass, outcome.SweepError, language))});
    // The temperature's note stands at the top.
    // ivfit's note on the dark objective names its option; here, without.
    for (const std::string& key : FitNoteKeys(outcome))
        if (key != "low-temperature")
            lines.push_back({std::string(measured::NotePrefix.In(language)) +
                             (key == "objective-log-dark" ? std::string(measured::DarkObjectiveNote.In(language))
                                                          : FitNoteText(key, outcome.Result, language))});
    return lines;
}

// Tells whether a missing open-circuit voltage is due to the measurement stopping too early. False
// if the voltage was found, or if the curve has no point with a finite voltage.
bool MeasuredEndsBeforeOpenCircuit(const fit::MeasuredCurve& curve, const fit::MeasuredFigures& figures)
{
    if (figures.OpenCircuitVoltage)
        return false;
    const std::size_t count = std::min(curve.Voltages.size(), curve.Currents.size());
    // Searched for rather than taken from the end, because the points may run in either direction.
    // Of equal highest voltages the first is kept.
    std::optional<std::size_t> highest;
    for (std::size_t k = 0; k < count; ++k)
        if (std::isfinite(curve.Voltages[k]) && (!highest || curve.Voltages[k] > curve.Voltages[*highest]))
            highest = k;
    // Load convention: still delivering power at its highest voltage.
    return highest && curve.Currents[*highest] < 0;
}

// Joins the cells of a line with tabs, so the table can be pasted into a spreadsheet; a line
// holding one empty cell becomes an empty line.
std::string FitResultText(const fit::MeasuredCurve& curve, const FitOutcome& outcome, char separator,
                          Language language)
{
    std::string out;
    for (const ResultLine& line : FitResultLines(curve, outcome, separator, language)) {
        for (std::size_t k = 0; k < line.size(); ++k)
            out += (k > 0 ? "\t" : "") + line[k];
        out += "\n";
    }
    return out;
}

// Writes comment lines on how the file was read, comment lines on the fit if there is one, a
// header, and a row for each point of curve. Pass fitCurve when the fit used a subset of the
// points; with null the fit is taken to be of curve itself.
std::string MeasuredCsvBlock(const fit::MeasuredCurve& curve, const FitOutcome* lastFit, Language language,
                             const fit::MeasuredCurve* fitCurve)
{
    const fit::Reading& reading = curve.Reading;
    std::string out = CsvCommentLine(measured::MeasuredBlockKey.In(language), curve.Name);
    if (!reading.Block.empty())
        out += CsvCommentLine("block", reading.Block);
    out += CsvCommentLine("delimiter", DelimiterName(reading.Delimiter));
    out += CsvCommentLine("decimal comma", reading.DecimalComma ? "yes" : "no");
    out += CsvCommentLine("columns", std::to_string(reading.VoltageColumn) + " " + std::to_string(reading.CurrentColumn));
    out += CsvCommentLine("units", reading.VoltageUnit + " " + reading.CurrentUnit);
    out += CsvCommentLine("file convention", ConventionKey(reading.Convention));
    const std::size_t count = std::min(curve.Voltages.size(), curve.Currents.size());
    // From here on fitPoints is the curve whose indices FittedCurrents and Residuals follow.
    const fit::MeasuredCurve& fitPoints = fitCurve ? *fitCurve : curve;
    const std::size_t fitCount = std::min(fitPoints.Voltages.size(), fitPoints.Currents.size());
    // Each point's place among the fit's (a voltage window leaves some
    // out: matched by their lines in the file), or none.
    std::vector<std::optional<std::size_t>> place(count);
    // With the same curve, or equally many points, the places match one to one and the line
    // numbers are not needed.
    if (&fitPoints == &curve || fitCount == count) {
        for (std::size_t k = 0; k < count; ++k)
            place[k] = k;
    } else {
        std::size_t j = 0;
        for (std::size_t k = 0; k < count && k < curve.Lines.size(); ++k) {
            while (j < fitCount && j < fitPoints.Lines.size() && fitPoints.Lines[j] < curve.Lines[k])
                ++j;
            if (j < fitCount && j < fitPoints.Lines.size() && fitPoints.Lines[j] == curve.Lines[k])
                place[k] = j;
        }
    }
    // The fitted currents and residuals go beside the points only when
    // there is one of each per point of the fit.
    const bool fitted =
        lastFit && lastFit->FittedCurrents.size() == fitCount && lastFit->Residuals.size() == fitCount;
    // The fit's parameters are written even when its currents do not match the points and the two
    // extra columns are dropped.
    if (lastFit) {
        for (int k = 0; k < ParameterCount; ++k)
            out += CsvCommentLine(
                "fit " + CsvFieldKey(ParameterFieldNames[k], ParameterFieldMessages[k], language),
                lastFit->Texts[static_cast<std::size_t>(k)] + " (" + FieldState(*lastFit, k, '.', language) + ")");
        out += CsvCommentLine("fit RMSE (A)", ExactNumber(lastFit->Rmse));
        out += CsvCommentLine("fit points", std::to_string(fitCount));
        if (lastFit->Result.Intervals == fit::FitIntervals::Profile)
            out += CsvCommentLine("fit intervals", "profile");
        const auto& minimum = fitPoints.Reading.MinimumVoltage;
        const auto& maximum = fitPoints.Reading.MaximumVoltage;
        // An open side is left empty around the colon: a minimum of 0.1 without a maximum gives
        // "0.1:".
        if (minimum || maximum)
            out += CsvCommentLine("fit voltage range (V)", (minimum ? ExactNumber(*minimum) : std::string()) + ":" +
                                                             (maximum ? ExactNumber(*maximum) : std::string()));
    }
    // The header must name as many columns as the rows below have, so both depend on fitted.
    out += fitted ? "voltage_V,current_A,fitted_current_A,residual_A\n" : "voltage_V,current_A\n";
    for (std::size_t k = 0; k < count; ++k) {
        if (!fitted) {
            out += CsvPointRow(curve.Voltages[k], curve.Currents[k]);
            continue;
        }
        // Ends in a comma, and the branch for a point without a place adds one more, which makes
        // four cells: "0.5,-0.01,,".
        out += ExactNumber(curve.Voltages[k]) + "," + ExactNumber(curve.Currents[k]) + ",";
        // A point the fit left out keeps its row, its fit cells empty.
        if (place[k])
            out += ExactNumber(lastFit->FittedCurrents[*place[k]]) + "," + ExactNumber(lastFit->Residuals[*place[k]]);
        else
            out += ",";
        out += "\n";
    }
    return out;
}

// Puts the runs first and the measured block after them. Without a measured curve the fit is not
// written either.
std::string SavedDataCsvText(const std::vector<RunRecord>& runs, const fit::MeasuredCurve* measured,
                             const FitOutcome* lastFit, Language language, const fit::MeasuredCurve* fitCurve)
{
    std::string out = RunsCsvText(runs, language);
    if (measured) {
        // The blank line separates two tables, so it is left out when there are no runs before the
        // block.
        if (!runs.empty())
            out += "\n";
        out += MeasuredCsvBlock(*measured, lastFit, language, fitCurve);
    }
    return out;
}

} // namespace cellsim
