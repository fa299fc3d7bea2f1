// ReadMeasuredCurve on any bytes with any options.
//
// Input: byte 0 the options (bits 0-2: delimiter, 0-3 detected, 4 ',',
// 5 ';', 6 tab, 7 blanks; bits 3-4: decimal comma, 0-1 detected, 2 no,
// 3 yes; bits 5-6: convention, 0-1 detected, 2 load, 3 generator; bit 7:
// columns 2,3), the rest the file's bytes.
//
// Properties:
// - no crash, no undefined behaviour, no exception but EMeasuredCurveError;
// - a curve has at least MinimumPoints and at most MaximumPoints points,
//   as many voltages as currents, all finite, not all voltages equal, its
//   data lines in order and its columns and units among the known ones;
// - an error has both texts, naming the file; an error about a cell names
//   its line and column;
// - a second reading gives the same doubles, bit for bit, or the same error;
// - reading every block at once gives each block (the first few checked) as
//   reading it alone does, and as many blocks as that reading counts;
// - ParseDecimal of the whole file's bytes (and of each line, up to 64), with
//   '.' and with ',' as the mark, is the C library's correctly rounded
//   strtod in the "C" locale, bit for bit, wherever ParseDecimal takes the
//   text; and it takes every text of the form it promises.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "decimalparse.h"
#include "measuredcurve.h"

namespace {

using namespace cellsim::fit;

[[noreturn]] void Fail(std::string_view property, std::string_view detail)
{
    std::fprintf(stderr, "\n*** property broken: %.*s\n%.*s\n", static_cast<int>(property.size()), property.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

struct Outcome {
    bool read = false;
    MeasuredCurve curve;
    std::string message;
};

Outcome Read(std::string_view bytes, const ReadOptions& options)
{
    Outcome o;
    try {
        o.curve = ReadMeasuredCurve(bytes, "fuzz.csv", options);
        o.read = true;
    } catch (const EMeasuredCurveError& e) {
        o.message = e.Message();
        const std::string english = e.Text(Language::English);
        if (o.message.empty() || english.empty())
            Fail("error texts", english);
        if (o.message.find("fuzz.csv") == std::string::npos && e.ErrorKind() != EMeasuredCurveError::Kind::BadUnit)
            Fail("the message names the file", o.message);
        using Kind = EMeasuredCurveError::Kind;
        if ((e.ErrorKind() == Kind::NotANumber || (e.ErrorKind() == Kind::BadUnit && e.Line() != 0)) &&
            (e.Line() == 0 || e.Column() == 0))
            Fail("a cell's error names its line and column", english);
        if (e.ErrorKind() == Kind::TooFewMeasurements && (e.Line() == 0 || e.Extra().empty()))
            Fail("rows left out are named", english);
    } catch (const std::exception& e) {
        Fail("only EMeasuredCurveError", std::string(typeid(e).name()) + ": " + e.what());
    } catch (...) {
        Fail("only EMeasuredCurveError", "an exception of unknown type");
    }
    return o;
}

void CheckCurve(const MeasuredCurve& c)
{
    const std::size_t n = c.Voltages.size();
    if (n != c.Currents.size())
        Fail("as many voltages as currents", std::to_string(n) + " and " + std::to_string(c.Currents.size()));
    if (n < MinimumPoints || n > MaximumPoints)
        Fail("points within the limits", std::to_string(n));
    bool allEqual = true;
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(c.Voltages[k]) || !std::isfinite(c.Currents[k]))
            Fail("finite points", std::to_string(k));
        if (c.Voltages[k] != c.Voltages[0])
            allEqual = false;
    }
    if (allEqual)
        Fail("not all voltages equal", "");
    const Reading& r = c.Reading;
    if (r.FirstDataLine == 0 || r.FirstDataLine > r.LastDataLine || r.LastDataLine - r.FirstDataLine + 1 < n)
        Fail("data lines in order", std::to_string(r.FirstDataLine) + "-" + std::to_string(r.LastDataLine));
    if (r.VoltageColumn < 1 || r.CurrentColumn < 1)
        Fail("columns from 1", "");
    const auto& voltageUnits = KnownVoltageUnits();
    const auto& currentUnits = KnownCurrentUnits();
    if (std::find(voltageUnits.begin(), voltageUnits.end(), r.VoltageUnit) == voltageUnits.end())
        Fail("a known voltage unit", r.VoltageUnit);
    if (std::find(currentUnits.begin(), currentUnits.end(), r.CurrentUnit) == currentUnits.end())
        Fail("a known current unit", r.CurrentUnit);
    // Blocks: the one read among them, each row of it a point or left out.
    if (r.BlockIndex < 1 || r.BlockIndex > r.BlockCount)
        Fail("the block read is one of the blocks", std::to_string(r.BlockIndex) + " of " + std::to_string(r.BlockCount));
    if (!r.Blocks.empty()) {
        if (r.Blocks.size() != std::min<std::size_t>(r.BlockCount, 1000))
            Fail("every block listed", std::to_string(r.Blocks.size()));
        if (r.BlockIndex <= r.Blocks.size()) {
            const DataBlock& b = r.Blocks[r.BlockIndex - 1];
            if (b.FirstLine != r.FirstDataLine || b.LastLine != r.LastDataLine || b.Points != n + r.LeftOut.size())
                Fail("the block listed is the block read", std::to_string(b.Points));
        }
        for (std::size_t k = 1; k < r.Blocks.size(); ++k)
            if (r.Blocks[k].FirstLine <= r.Blocks[k - 1].LastLine)
                Fail("blocks in file order", std::to_string(k));
    }
    for (const LeftOutRow& row : r.LeftOut)
        if (row.Line < r.FirstDataLine || row.Line > r.LastDataLine || row.Reason != "not-a-measurement")
            Fail("rows left out lie in the block", std::to_string(row.Line));
    if (!r.LeftOut.empty() && std::find(r.Assumed.begin(), r.Assumed.end(), "left-out") == r.Assumed.end())
        Fail("rows left out are said", "");
}

// The form ParseDecimal promises to read: sign, digits with at most one
// mark, at least one digit, an optional exponent with at least one digit.
bool DecimalForm(std::string_view t, char mark)
{
    std::size_t k = 0;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
        ++k;
    bool digits = false, point = false;
    for (; k < t.size(); ++k) {
        if (t[k] >= '0' && t[k] <= '9')
            digits = true;
        else if (t[k] == mark && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return false;
    if (k == t.size())
        return true;
    if (t[k] != 'e' && t[k] != 'E')
        return false;
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
        ++k;
    if (k == t.size())
        return false;
    for (; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return false;
    return true;
}

void CheckDecimal(std::string_view text)
{
    for (const char mark : {'.', ','}) {
        const std::optional<double> value = cellsim::fit::ParseDecimal(text, mark);
        if (value.has_value() != DecimalForm(text, mark))
            Fail("ParseDecimal takes exactly its form", std::string(text));
        if (!value)
            continue;
        std::string c(text);
        for (char& ch : c)
            if (ch == mark)
                ch = '.';
        char* end = nullptr;
        const double reference = std::strtod(c.c_str(), &end);
        if (std::memcmp(&reference, &*value, sizeof reference) != 0) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, " gave %a, strtod %a", *value, reference);
            Fail("ParseDecimal rounds as strtod", std::string(text) + buffer);
        }
    }
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return -1;
    const std::uint8_t o = data[0];
    ReadOptions options;
    static constexpr char Delimiters[4] = {',', ';', '\t', ' '};
    if ((o & 7) >= 4)
        options.Delimiter = Delimiters[(o & 7) - 4];
    if (((o >> 3) & 3) >= 2)
        options.DecimalComma = ((o >> 3) & 3) == 3;
    if (((o >> 5) & 3) >= 2)
        options.Convention = ((o >> 5) & 3) == 3 ? SignConvention::Generator : SignConvention::Load;
    if ((o & 0x80) != 0) {
        options.VoltageColumn = 2;
        options.CurrentColumn = 3;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    static const bool cLocale = std::setlocale(LC_ALL, "C") != nullptr;
    (void)cLocale;
    CheckDecimal(bytes);
    std::size_t start = 0;
    for (int line = 0; line < 64 && start < bytes.size(); ++line) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        CheckDecimal(bytes.substr(start, end - start));
        start = end + 1;
    }

    const Outcome first = Read(bytes, options);
    if (first.read)
        CheckCurve(first.curve);
    // Another block asked for: the last, then one beyond.
    if (first.read && first.curve.Reading.BlockCount > 1) {
        ReadOptions other = options;
        other.Block = static_cast<int>(first.curve.Reading.BlockCount);
        const Outcome last = Read(bytes, other);
        if (last.read) {
            CheckCurve(last.curve);
            if (last.curve.Reading.BlockIndex != first.curve.Reading.BlockCount)
                Fail("the block asked for is read", std::to_string(last.curve.Reading.BlockIndex));
        }
        other.Block = static_cast<int>(first.curve.Reading.BlockCount) + 1;
        if (Read(bytes, other).read)
            Fail("a block beyond the last is refused", "");
    }
    // Every block at once against each block alone.
    std::size_t visited = 0;
    std::string everyError;
    try {
        ReadEveryBlock(bytes, "fuzz.csv", options, [&](std::size_t k, MeasuredCurve* curve, std::exception_ptr error) {
            if (k != ++visited || (curve == nullptr) == (error == nullptr))
                Fail("every block in order, a curve or an error", std::to_string(k));
            if (k > 4)
                return true;
            ReadOptions alone = options;
            alone.Block = static_cast<int>(k);
            const Outcome expected = Read(bytes, alone);
            std::string message;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const EMeasuredCurveError& e) {
                    message = e.Message();
                }
            }
            if (expected.read != (curve != nullptr) || expected.message != message ||
                (curve && (!SameBits(expected.curve.Voltages, curve->Voltages) ||
                           !SameBits(expected.curve.Currents, curve->Currents) ||
                           expected.curve.Reading.BlockIndex != curve->Reading.BlockIndex ||
                           expected.curve.Reading.Block != curve->Reading.Block)))
                Fail("every block as each alone", std::to_string(k) + ": " + expected.message + " / " + message);
            return true;
        });
    } catch (const EMeasuredCurveError& e) {
        everyError = e.Message();
        if (visited != 0)
            Fail("an error of the whole file before any block", everyError);
    }
    if (first.read && visited != (everyError.empty() ? first.curve.Reading.BlockCount : 0))
        Fail("as many blocks as counted", std::to_string(visited) + " of " + std::to_string(first.curve.Reading.BlockCount));
    if (!everyError.empty()) {
        ReadOptions block1 = options;
        block1.Block = 1;
        const Outcome one = Read(bytes, block1);
        if (one.read || one.message != everyError)
            Fail("the whole file's error is the first block's", everyError + " / " + one.message);
    }

    const Outcome second = Read(bytes, options);
    if (first.read != second.read || first.message != second.message ||
        !SameBits(first.curve.Voltages, second.curve.Voltages) || !SameBits(first.curve.Currents, second.curve.Currents))
        Fail("the same reading twice", first.message + " / " + second.message);
    return 0;
}
