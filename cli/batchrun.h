#pragma once
// ivfit over many curves: every block of every file (a folder's measured-data
// files), fitted on several threads and written in input order, with the
// batch's table (CSV, JSON Lines or a terminal table) and a summary per group.

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "curverow.h"
#include "fitoptions.h"
#include "fitoutput.h"

namespace ivfit {

// The rows of one file (as the batch names it), from its bytes: a row per
// block, in the file's order, with the hysteresis of its forward and reverse
// pairs; one row with the error when the file cannot be read at all (block
// 0). Field texts and numbers with "."; messages in the options' language.
// With json, each row's JSON Lines record too (the single-file document
// compacted, with "file" and "block"; an error's object for a failed one).
struct FileRows {
    std::vector<cellsim::batch::CurveRow> rows;
    std::vector<std::string> jsonLines;
};
FileRows FitFileRows(const std::string& file, const Options& options, bool json,
                     const std::function<void()>& cancel);

// A file's conditions from --conditions: texts as the options take them.
struct Conditions {
    std::string areaText;
    std::string temperatureText;
    std::optional<double> irradiance; // [mW/cm²]
};
using ConditionsTable = std::map<std::string, Conditions>;

// Reads file,area_cm2,temperature_K[,irradiance_mW_cm2]; the reason (in the
// language) in *error when it cannot.
std::optional<ConditionsTable> ReadConditions(const std::string& path, cellsim::fit::Language language,
                                              std::string* error);

// One file of the batch: its rows with its conditions when a table is given
// (one error row when the table does not name it), else with the options'.
FileRows BatchFileRows(const std::string& file, const Options& options, const ConditionsTable* conditions,
                       bool json, const std::function<void()>& cancel);

// The whole batch as ivfit runs it: 0 when every curve was fitted, 1 when any
// was not (the count on standard error), 2 for a conditions file it cannot
// use, 130 when interrupted (the rows written so far complete, no summary).
int RunBatch(const Options& options, const volatile std::sig_atomic_t& interrupted);

} // namespace ivfit
