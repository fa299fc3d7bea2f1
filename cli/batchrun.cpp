/*
 * Fits the curves of many files in one run and writes a CSV row, JSON line or table row for each
 * curve. RunBatch reads the optional conditions table, lists the files and hands them to parallel
 * jobs. Each job lays its file's conditions over a copy of the options, reads the file and returns
 * its rows, while a consumer prints them, counts failures and shows progress. A file that cannot
 * be read or fitted becomes an error row, so the other files still run. The optional summary is
 * written last, from the collected rows.
 */
#include "batchrun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>

#include "batchrows.h"
#include "batchtable.h"
#include "curvefiles.h"
#include "decimalparse.h"
#include "errors.h"
#include "fitrun.h"
#include "messages.h"
#include "options.h"
#include "orderedrun.h"
#include "statistics.h"

namespace ivfit {

using namespace cellsim;
using batch::CurveRow;
using fit::Language;


// Returns nullopt with the reason in error on the first bad line, so a table is either taken whole
// or not at all. A file holding just the header gives an empty table, not an error.
std::optional<ConditionsTable> ReadConditions(const std::string& path, Language language, std::string* error)
{
    std::string bytes;
    try {
        bytes = ReadBytes(path, language);
    } catch (const Exception& e) {
        *error = ErrorText(e, language);
        return std::nullopt;
    }
    std::map<std::string, Conditions> out;
    std::size_t lineNumber = 0, start = 0;
    bool header = true;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // Steps past the newline. For a last line without one, end is the size, so start becomes
        // size + 1 and the loop ends after this line.
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3); // a spreadsheet's byte-order mark
        // Blank lines may stand anywhere, even before the header. They were already counted above,
        // so reported line numbers match what an editor shows.
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        const std::vector<std::string> cells = fit::DelimitedCells(line, ',');
        if (header) {
            header = false;
            // The names must match exactly and in this order. The size tests come first so that
            // cells[3] is not read from a three-column header.
            const bool known = (cells.size() == 3 || cells.size() == 4) && cells[0] == "file" &&
                               cells[1] == "area_cm2" && cells[2] == "temperature_K" &&
                               (cells.size() == 3 || cells[3] == "irradiance_mW_cm2");
            if (!known) {
                *error = ConditionsFileText(path, lineNumber, ConditionsHeaderReason.In(language), language);
                return std::nullopt;
            }
            continue;
        }
        // Yields the number only if it is finite and above zero. NaN fails the comparison, so it
        // is refused together with 0 and negative values.
        const auto positive = [](const std::string& text) {
            const auto x = fit::ParseDecimal(text, '.');
            return x && *x > 0 && std::isfinite(*x) ? x : std::nullopt;
        };
        Conditions c;
        bool good = cells.size() >= 3 && cells.size() <= 4 && !cells[0].empty() && positive(cells[1]) &&
                    positive(cells[2]);
        // An empty fourth cell is allowed and leaves irradiance unset, in which case BatchFileRows
        // keeps the value from the options.
        if (good && cells.size() == 4 && !cells[3].empty()) {
            c.irradiance = positive(cells[3]);
            good = c.irradiance.has_value();
        }
        if (!good) {
            *error = ConditionsFileText(path, lineNumber, ConditionsValueReason.In(language), language);
            return std::nullopt;
        }
        // The text is kept, not the parsed number, because it later replaces the option texts,
        // which CheckedInputs examines again.
        c.areaText = cells[1];
        c.temperatureText = cells[2];
        // emplace does not overwrite, so a second line for the same name is an error instead of
        // silently winning. Names are compared as plain strings: "a.csv" and "./a.csv" are two
        // entries.
        if (!out.emplace(cells[0], c).second) {
            *error = ConditionsFileText(path, lineNumber, ConditionsTwiceReason.In(language), language);
            return std::nullopt;
        }
    }
    // Still true only if no line held any text; there is no line to point to, hence line number 0.
    if (header) {
        *error = ConditionsFileText(path, 0, ConditionsHeaderReason.In(language), language);
        return std::nullopt;
    }
    return out;
}

namespace {

std::string ErrorRecord(const CurveRow& row, const char* errorClass)
{
    ivsweep::Json record = ivsweep::Json::object();
    record["file"] = row.File;
    // Block 0 marks a row that belongs to no block, such as a file that could not be read; it is
    // written as null here and as "-" in the table.
    record["block"] = row.Block == 0 ? ivsweep::Json(nullptr) : ivsweep::Json(row.Block);
    record["error"] = {{"class", errorClass}, {"message", row.Error}};
    return ivsweep::JsonLine(record);
}

// A terminal's table: fixed columns, the file's as wide as the longest name.
std::string TableHeader(std::size_t fileWidth)
{
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %5s %-5s %-6s %9s %10s %7s %9s %12s %12s %12s %12s %10s  %s\n",
                  static_cast<int>(fileWidth), "file", "block", "dir", "status", "Voc_V", "Jsc_mA_cm2", "FF",
                  "eff_%", "Jph_mA_cm2", "J0_A_cm2", "Rsh_kOhm", "Rs_Ohm", "n", "message");
    return line;
}

std::string TableRow(const CurveRow& row, std::size_t fileWidth)
{
    // A missing, infinite or NaN figure prints as "-", which keeps the columns aligned.
    const auto figure = [](const std::optional<double>& x, const char* format) {
        if (!x || !std::isfinite(*x))
            return std::string("-");
        char text[64];
        std::snprintf(text, sizeof text, format, *x);
        return std::string(text);
    };
    const auto& m = row.Measured;
    // Amperes over the area in cm², times 1000 for mA: 0.02 A on 0.5 cm² gives 40 mA/cm². Without
    // a current or an area there is no density to show.
    const std::optional<double> jsc = m.ShortCircuitCurrent && row.Area
                                          ? std::optional<double>(*m.ShortCircuitCurrent * 1000 / *row.Area)
                                          : std::nullopt;
    char line[1024];
    std::snprintf(line, sizeof line, "%-*s %5s %-5s %-6s %9s %10s %7s %9s %12s %12s %12s %12s %10s  %s\n",
                  static_cast<int>(fileWidth), row.File.c_str(),
                  row.Block ? std::to_string(row.Block).c_str() : "-", row.Direction.empty() ? "-" : row.Direction.c_str(),
                  row.Error.empty() ? "ok" : "error", figure(m.OpenCircuitVoltage, "%.4f").c_str(),
                  figure(jsc, "%.3f").c_str(), figure(m.FillFactor, "%.4f").c_str(), figure(row.Efficiency, "%.3f").c_str(),
                  row.Parameters[0].Text.c_str(), row.Parameters[1].Text.c_str(), row.Parameters[2].Text.c_str(),
                  row.Parameters[3].Text.c_str(), row.Parameters[4].Text.c_str(), row.Error.c_str());
    return line;
}

} // namespace

// With json set, jsonLines must stay parallel to rows, one line per row in the same order, because
// RunBatch picks the line by the row's index. This relies on BatchRowsOfFile calling record once
// for each row it returns.
FileRows FitFileRows(const std::string& file, const Options& options, bool json, const std::function<void()>& cancel)
{
    FileRows out;
    const Language language = options.language;
    const auto failed = [&](const char* errorClass, std::string message) {
        CurveRow row = FileErrorRow(file, std::move(message));
        // The record reads the row, so it has to be made before the row is moved into out.rows.
        if (json)
            out.jsonLines.push_back(ErrorRecord(row, errorClass));
        out.rows.push_back(std::move(row));
    };
    std::string usage;
    // Checked per file, not once per run, since a conditions table can give each file its own
    // area, temperature and irradiance.
    const std::optional<FitInputs> given =
        CheckedInputs(options, ivsweep::InputSeparator(options.decimalSeparator), BatchSeparator, &usage);
    if (!given) {
        failed("usage", usage);
        return out;
    }
    std::string bytes;
    try {
        bytes = ReadBytes(file, language);
    } catch (const Exception& e) {
        failed(e.ClassName(), ErrorText(e, language));
        return out;
    }
    const auto record = [&](const BatchCurve& curve) {
        // A failed curve leaves here with an error record; Curve, Inputs and Fit are dereferenced
        // only below, for curves that were fitted.
        if (!curve.ErrorClass.empty()) {
            out.jsonLines.push_back(ErrorRecord(curve.Row, curve.ErrorClass.c_str()));
            return;
        }
        ivsweep::Json line = ivsweep::Json::object();
        line["file"] = file;
        line["block"] = curve.Row.Block;
        const FitReport report =
            ReportOf(*curve.Curve, *curve.Inputs, *curve.Fit, curve.AreaSource, BatchSeparator, language);
        const ivsweep::Json document = JsonDocument(report);
        // The report's entries are merged beside file and block at the top level. A report key
        // with either of those names would replace the value set above.
        for (const auto& [key, value] : document.items())
            line[key] = value;
        out.jsonLines.push_back(ivsweep::JsonLine(line));
    };
    out.rows = BatchRowsOfFile(file, bytes, CurveFitOptionsOf(options, *given), cancel,
                               json ? std::function<void(const BatchCurve&)>(record) : nullptr);
    return out;
}

FileRows BatchFileRows(const std::string& file, const Options& options, const ConditionsTable* conditions,
                       bool json, const std::function<void()>& cancel)
{
    // A copy, because the jobs share options and each file changes its own area, temperature and
    // separator.
    Options fileOptions = options;
    fileOptions.file = file;
    if (conditions) {
        const auto it = conditions->find(file);
        // A file the table does not list is not fitted with the general options; it gets an error
        // row, so a forgotten line shows up in the output.
        if (it == conditions->end()) {
            FileRows none;
            none.rows.push_back(
                FileErrorRow(file, NoConditionsText(options.conditionsFile.value_or(std::string()), options.language)));
            if (json)
                none.jsonLines.push_back(ErrorRecord(none.rows.back(), "EConditionsError"));
            return none;
        }
        fileOptions.areaText = it->second.areaText;
        fileOptions.temperatureText = it->second.temperatureText;
        if (it->second.irradiance)
            fileOptions.irradiance = *it->second.irradiance;
        // The conditions' numbers are written with ".".
        fileOptions.decimalSeparator = '.';
    }
    return FitFileRows(file, fileOptions, json, cancel);
}

// Returns 0 if every row is free of errors, 1 if some row failed or the summary could not be
// written, 130 after an interruption, and UsageError's result for a bad conditions file.
int RunBatch(const Options& options, const volatile std::sig_atomic_t& interrupted)
{
    const Language language = options.language;
    std::optional<ConditionsTable> conditions;
    if (options.conditionsFile) {
        std::string error;
        conditions = ReadConditions(*options.conditionsFile, language, &error);
        if (!conditions)
            return ivsweep::UsageError("ivfit", error, language);
    }
    const std::vector<std::string> files = batch::CurveFiles(options.files, options.recursive);
    const OutputFormat format = options.formatGiven ? options.format : OutputFormat::Csv;
    // hardware_concurrency may return 0 when the count is unknown; max makes that one job.
    unsigned jobs = options.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
#ifdef __EMSCRIPTEN__
    jobs = 1; // no threads under node
#endif
    std::size_t fileWidth = 4;
    for (const std::string& f : files)
        fileWidth = std::max(fileWidth, f.size());

    // Turns the signal handler's flag into an exception at points where the fitting code calls it;
    // the catch below ends the run.
    const auto cancel = [&interrupted] {
        if (interrupted)
            throw ERunCancelled();
    };
    const bool progress = isatty(STDERR_FILENO) && !files.empty();
    const auto started = std::chrono::steady_clock::now();
    std::vector<CurveRow> summaryRows;
    std::size_t curves = 0, failed = 0;

    if (format == OutputFormat::Csv)
        ivsweep::Write(BatchCsvHeader());
    else if (format == OutputFormat::Table)
        ivsweep::Write(TableHeader(fileWidth));
    try {
        // The first callback runs in the jobs and touches only its own file. The second changes
        // curves, failed and summaryRows without a lock and takes i + 1 as the number of files
        // done, so it must be called one result at a time, in index order.
        batch::RunInOrder<FileRows>(
            files.size(), jobs,
            [&](std::size_t i) {
                return BatchFileRows(files[i], options, conditions ? &*conditions : nullptr,
                                     format == OutputFormat::Json, cancel);
            },
            [&](std::size_t i, FileRows&& result) {
                std::string text;
                for (std::size_t k = 0; k < result.rows.size(); ++k) {
                    const CurveRow& row = result.rows[k];
                    ++curves;
                    if (!row.Error.empty())
                        ++failed;
                    switch (format) {
                    case OutputFormat::Csv:
                        text += BatchCsvRow(row);
                        break;
                    case OutputFormat::Json:
                        text += result.jsonLines[k];
                        break;
                    case OutputFormat::Table:
                        text += TableRow(row, fileWidth);
                        break;
                    }
                }
                ivsweep::Write(text);
                // Flushed after each file, so that a reader on a pipe sees the rows as they come
                // and an interruption keeps those already printed.
                std::fflush(stdout);
                // The rows are moved away here, so this must follow the loop that formats them.
                if (options.summaryFile)
                    for (CurveRow& row : result.rows)
                        summaryRows.push_back(std::move(row));
                if (progress) {
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    // The mean rate since the start: 10 of 40 files in 5 s is 2 files per second,
                    // which leaves 30 / 2 = 15 s.
                    const double rate = seconds > 0 ? static_cast<double>(i + 1) / seconds : 0;
                    const double left = rate > 0 ? static_cast<double>(files.size() - i - 1) / rate : 0;
                    // The carriage return rewrites the same line and the escape sequence clears
                    // its rest, so a shorter text leaves no remains of a longer one.
                    std::fprintf(stderr, "\r%s\x1b[K", BatchProgressText(i + 1, files.size(), rate, left, language).c_str());
                    if (i + 1 == files.size())
                        std::fputc('\n', stderr);
                }
            });
    } catch (const ERunCancelled&) {
        std::fflush(stdout);
        if (progress)
            std::fputc('\n', stderr);
        // 128 + 2, the shell's convention for a program ended by SIGINT. The summary is not
        // written in this case.
        return 130;
    }
    if (options.summaryFile) {
        const std::string summary = BatchSummaryCsv(summaryRows, batch::GroupPattern(options.groupPattern));
        std::FILE* f = std::fopen(options.summaryFile->c_str(), "wb");
        const bool written = f && std::fwrite(summary.data(), 1, summary.size(), f) == summary.size();
        // Saved before fclose, which may set errno itself.
        const int reason = errno;
        // Buffered data may reach the disk only on closing, so a full disk can first show here. If
        // the write had already failed, the file is still closed but the earlier reason is
        // reported below.
        if (f && std::fclose(f) != 0 && written) {
            std::fprintf(stderr, "ivfit: %s: %s (%s)\n", options.summaryFile->c_str(), SummaryWriteReason.In(language),
                         std::strerror(errno));
            return 1;
        }
        if (!written) {
            std::fprintf(stderr, "ivfit: %s: %s (%s)\n", options.summaryFile->c_str(), SummaryWriteReason.In(language),
                         std::strerror(reason));
            return 1;
        }
    }
    // Comes after the summary, so failed curves change the exit status without costing the user
    // that file.
    if (failed > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", BatchFailedText(failed, curves, language).c_str());
        return 1;
    }
    return 0;
}

} // namespace ivfit
