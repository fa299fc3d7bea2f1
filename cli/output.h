#pragma once
// Writers for ivsweep's three output forms. Every double is written in its
// shortest round-trip form, so a reader gets back the exact value.

#include <cstdint>
#include <string>
#include <vector>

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

// A JSON string literal; invalid UTF-8 becomes U+FFFD.
std::string JsonString(const std::string& text);

std::string TableText(const cellsim::TSweepResult& result, std::size_t points, char separator);
std::string CsvHeader();
std::string CsvRow(const Point& p);
std::string JsonResult(const std::vector<Point>& points, const cellsim::TSweepResult& result, char separator,
                       std::uint64_t mathErrors);
std::string JsonError(const std::vector<Point>& points, const char* errorClass, const std::string& message);

} // namespace ivsweep
