#pragma once
// Writers for ivsweep's three output forms. Every double is written in its
// shortest round-trip form, so a reader gets back the exact value.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exportnumber.h"
#include "sweep.h"

namespace ivsweep {

struct Point {
    double v;
    double i;
};

using cellsim::ExactNumber;

// Writes to stdout, keeping the reason of the first failed write.
void Write(const std::string& text);
// Whatever was written must have reached its file: a full disk or a closed
// pipe is a failed run. Returns false after saying why on stderr, with the
// program's name.
bool OutputWritten(const char* program);

// A JSON document as the programs build it: members in the order given.
using Json = nlohmann::ordered_json;

// The one text of a JSON document that ivsweep and ivfit write. Doubles in
// their shortest round-trip form (ExactNumber: the same text on every
// target, where the library's own double formatter gives "0.0" for 0 and
// need not be shortest); a non-finite double, which JSON cannot hold, as
// null; strings escaped by the library, invalid UTF-8 as U+FFFD. Layout:
// the top object's members one a line; a member's value whose elements are
// all non-empty containers (the points, the parameters) one element a line,
// indented; anything else on one line, ", " and ": " apart.
// Ends with a newline.
std::string JsonText(const Json& document);
// The same numbers and strings on one line, without spaces: a record of
// JSON Lines.
std::string JsonLine(const Json& document);

std::string TableText(const cellsim::TSweepResult& result, std::size_t points, char separator);
std::string CsvHeader();
std::string CsvRow(const Point& p);
Json JsonResult(const std::vector<Point>& points, const cellsim::TSweepResult& result, char separator,
                std::uint64_t mathErrors);
Json JsonError(const std::vector<Point>& points, const char* errorClass, const std::string& message);

} // namespace ivsweep
