/*
 * Formats sweep results as a table, CSV or JSON and writes text to stdout. For JSON, JsonResult or
 * JsonError builds a tree, and JsonText or JsonLine has Append walk it recursively, in the
 * broken-up or the compact layout. Write returns no status: it leaves the first error in
 * g_writeError, which OutputWritten reads after flushing, so OutputWritten belongs after the last
 * Write.
 */
#include "output.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "numbertext.h"

namespace ivsweep {

namespace {

// A missing figure becomes null in both forms. Otherwise asText chooses between the text from
// FigureText and the number itself; the separator affects the texts alone.
Json FiguresObject(const cellsim::TSweepResult& r, bool asText, char separator)
{
    const std::optional<double> values[] = {r.OpenCircuitVoltage, r.ShortCircuitCurrent, r.MaximumPower,
                                            r.FillFactor, r.Efficiency};
    const char* names[] = {"OpenCircuitVoltage", "ShortCircuitCurrent", "MaximumPower", "FillFactor", "Efficiency"};
    Json out = Json::object();
    // The count has to match both arrays above, which are paired by position.
    for (int k = 0; k < 5; ++k) {
        if (!values[k])
            out[names[k]] = nullptr;
        else if (asText)
            out[names[k]] = cellsim::FigureText(values[k], separator);
        else
            out[names[k]] = *values[k];
    }
    return out;
}

Json PointsArray(const std::vector<Point>& points)
{
    Json out = Json::array();
    for (const Point& p : points)
        out.push_back(Json::array({p.v, p.i}));
    return out;
}

// Whether a container is written one element a line: the value of a top
// member (depth 1) whose elements are all non-empty containers.
bool Broken(const Json& value, int depth)
{
    // An empty container stays on one line as [] or {}. An array of points such as [[0, -1], [0.1,
    // -1]] is broken, while the figures object, whose elements are numbers or null, is not.
    if (depth != 1 || !value.is_structured() || value.empty())
        return false;
    for (const auto& element : value)
        if (!element.is_structured() || element.empty())
            return false;
    return true;
}

std::string Escaped(const std::string& text)
{
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Append(std::string& out, const Json& value, int depth, bool compact = false)
{
    using Type = Json::value_t;
    switch (value.type()) {
    case Type::object:
    case Type::array: {
        const bool object = value.is_object();
        // The top object's members one a line, unindented; a broken
        // container's elements one a line, indented.
        const bool broken = !compact && Broken(value, depth);
        std::string first, between = compact ? "," : ", ", last;
        // first and last stay empty for the top object, so its braces share a line with its first
        // and last members.
        if (depth == 0 && !compact)
            between = ",\n";
        if (broken) {
            // Broken accepts depth 1 alone, so first is a newline and two blanks, between is a
            // comma followed by the same, and last is a bare newline that puts the closing bracket
            // at the left margin.
            first.assign(1, '\n').append(2 * static_cast<std::size_t>(depth), ' ');
            between.assign(1, ',').append(first);
            last.assign(1, '\n').append(2 * static_cast<std::size_t>(depth - 1), ' ');
        }
        out += object ? '{' : '[';
        bool any = false;
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += any ? between : first;
            any = true;
            if (object) {
                out += Escaped(it.key());
                out += compact ? ":" : ": ";
            }
            Append(out, *it, depth + 1, compact);
        }
        if (any)
            out += last;
        out += object ? '}' : ']';
        break;
    }
    case Type::number_float: {
        const double x = value.get<double>();
        // An infinity or NaN has no JSON number, and writing it as text would make the document
        // unparsable.
        out += std::isfinite(x) ? ExactNumber(x) : "null";
        break;
    }
    case Type::string:
        out += Escaped(value.get_ref<const std::string&>());
        break;
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::boolean:
    case Type::null:
        out += value.dump();
        break;
    // Neither kind has a JSON form; null keeps the document valid.
    case Type::binary:
    case Type::discarded:
        out += "null";
        break;
    }
}

// The reason of the first failed write to stdout.
int g_writeError = 0;

} // namespace

void Write(const std::string& text)
{
    // errno is read right after the failure, before another call can change it, and a later
    // failure does not replace the first reason.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && g_writeError == 0)
        g_writeError = errno;
}

bool OutputWritten(const char* program)
{
    // Text may still sit in the stdio buffer after a Write that succeeded, so a full disk may show
    // up only at this flush.
    if (std::fflush(stdout) != 0 && g_writeError == 0)
        g_writeError = errno;
    // The stream's error flag also catches a failure that left errno at 0; the message then falls
    // back to "write error".
    if (!std::ferror(stdout) && g_writeError == 0)
        return true;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", program,
                 g_writeError != 0 ? std::strerror(g_writeError) : "write error");
    return false;
}

std::string JsonText(const Json& document)
{
    std::string out;
    Append(out, document, 0);
    return out + "\n";
}

std::string JsonLine(const Json& document)
{
    std::string out;
    Append(out, document, 0, true);
    return out + "\n";
}

std::string TableText(const cellsim::TSweepResult& r, std::size_t points, char separator)
{
    const struct {
        const char* name;
        const char* symbol;
        std::optional<double> value;
        const char* unit;
    } rows[] = {
        {"open-circuit voltage", "Voc", r.OpenCircuitVoltage, "V"},
        {"short-circuit current", "Isc", r.ShortCircuitCurrent, "mA"},
        {"maximum power", "Pmax", r.MaximumPower, "mW"},
        {"fill factor", "FF", r.FillFactor, ""},
        {"efficiency", "Eff", r.Efficiency, "%"},
    };
    std::string out;
    char line[256];
    for (const auto& row : rows) {
        // The longest name has 21 characters, so a width of 22 keeps the columns aligned. The
        // temporary string behind c_str() lives until the end of this statement, long enough for
        // snprintf.
        std::snprintf(line, sizeof line, "%-22s %-5s %12s", row.name, row.symbol,
                      cellsim::FigureText(row.value, separator).c_str());
        out += line;
        // The fill factor has no unit, and its row ends without a trailing blank.
        out += *row.unit ? std::string(" ") + row.unit + "\n" : "\n";
    }
    std::snprintf(line, sizeof line, "%zu points, %llu evaluations\n", points,
                  static_cast<unsigned long long>(r.Evaluations));
    return out + line;
}

std::string CsvHeader() { return "voltage,current\n"; }

// Takes no separator, unlike the table: the option for printed texts does not reach the CSV rows.
std::string CsvRow(const Point& p) { return cellsim::CsvPointRow(p.v, p.i); }

Json JsonResult(const std::vector<Point>& points, const cellsim::TSweepResult& result, char separator,
                std::uint64_t mathErrors)
{
    // The order of these assignments is the order in the output, because Json keeps insertion
    // order. The figures appear twice under the same keys, as exact numbers and as display texts.
    Json out = Json::object();
    out["points"] = PointsArray(points);
    out["figures"] = FiguresObject(result, false, separator);
    out["texts"] = FiguresObject(result, true, separator);
    out["evaluations"] = result.Evaluations;
    out["mathErrors"] = mathErrors;
    return out;
}

Json JsonError(const std::vector<Point>& points, const char* errorClass, const std::string& message)
{
    Json out = Json::object();
    // The nested braces become an object, not an array, because each inner pair starts with a
    // string. The points passed in are kept beside the error.
    out["error"] = {{"class", errorClass}, {"message", message}};
    out["points"] = PointsArray(points);
    return out;
}

} // namespace ivsweep
