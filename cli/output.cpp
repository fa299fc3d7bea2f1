#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "numbertext.h"

namespace ivsweep {

namespace {

// Length of the valid UTF-8 sequence at s[k], or 0 when it is not one.
std::size_t Utf8Length(const std::string& s, std::size_t k)
{
    const auto byte = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
    const unsigned char c = byte(k);
    std::size_t n;
    unsigned min;
    unsigned code;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (k + n > s.size())
        return 0;
    for (std::size_t j = 1; j < n; ++j) {
        if ((byte(k + j) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(k + j) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

std::string FiguresObject(const cellsim::TSweepResult& r, bool asText, char separator)
{
    const std::optional<double> values[] = {r.OpenCircuitVoltage, r.ShortCircuitCurrent, r.MaximumPower,
                                            r.FillFactor, r.Efficiency};
    const char* names[] = {"OpenCircuitVoltage", "ShortCircuitCurrent", "MaximumPower", "FillFactor", "Efficiency"};
    std::string out = "{";
    for (int k = 0; k < 5; ++k) {
        out += k ? ", \"" : "\"";
        out += names[k];
        out += "\": ";
        if (!values[k])
            out += "null";
        else if (asText)
            out += JsonString(cellsim::FigureText(values[k], separator));
        else
            out += ExactNumber(*values[k]);
    }
    return out + "}";
}

std::string PointsArray(const std::vector<Point>& points)
{
    std::string out = "[";
    for (std::size_t k = 0; k < points.size(); ++k) {
        out += k ? ",\n  [" : "\n  [";
        out += ExactNumber(points[k].v);
        out += ", ";
        out += ExactNumber(points[k].i);
        out += "]";
    }
    return out + (points.empty() ? "]" : "\n]");
}

// The reason of the first failed write to stdout.
int g_writeError = 0;

} // namespace

void Write(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && g_writeError == 0)
        g_writeError = errno;
}

bool OutputWritten(const char* program)
{
    if (std::fflush(stdout) != 0 && g_writeError == 0)
        g_writeError = errno;
    if (!std::ferror(stdout) && g_writeError == 0)
        return true;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", program,
                 g_writeError != 0 ? std::strerror(g_writeError) : "write error");
    return false;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        const std::size_t n = Utf8Length(text, k);
        if (n == 0) {
            out += "\\ufffd";
            ++k;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.append(text, k, n);
        }
        k += n;
    }
    return out + "\"";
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
        std::snprintf(line, sizeof line, "%-22s %-5s %12s", row.name, row.symbol,
                      cellsim::FigureText(row.value, separator).c_str());
        out += line;
        out += *row.unit ? std::string(" ") + row.unit + "\n" : "\n";
    }
    std::snprintf(line, sizeof line, "%zu points, %llu evaluations\n", points,
                  static_cast<unsigned long long>(r.Evaluations));
    return out + line;
}

std::string CsvHeader() { return "voltage,current\n"; }

std::string CsvRow(const Point& p) { return cellsim::CsvPointRow(p.v, p.i); }

std::string JsonResult(const std::vector<Point>& points, const cellsim::TSweepResult& result, char separator,
                       std::uint64_t mathErrors)
{
    return "{\"points\": " + PointsArray(points) + ",\n\"figures\": " + FiguresObject(result, false, separator) +
           ",\n\"texts\": " + FiguresObject(result, true, separator) +
           ",\n\"evaluations\": " + std::to_string(result.Evaluations) +
           ",\n\"mathErrors\": " + std::to_string(mathErrors) + "}\n";
}

std::string JsonError(const std::vector<Point>& points, const char* errorClass, const std::string& message)
{
    return "{\"error\": {\"class\": " + JsonString(errorClass) + ", \"message\": " + JsonString(message) +
           "},\n\"points\": " + PointsArray(points) + "}\n";
}

} // namespace ivsweep
