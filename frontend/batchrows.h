#pragma once
// A curve read and fitted as ivfit reads and fits it, and a batch's file as
// rows of its table: each block of the file's bytes read with the batch's
// options (the area from the options, else the one the file states, else
// the default), fitted and swept as a single fit is. ivfit, the window, the
// page and the Python package all run this, so their results and their
// tables cannot differ.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "curverow.h"
#include "errors.h"
#include "fitsession.h"
#include "measuredcurve.h"

namespace cellsim {

// A fit refused because the reader had to assume something (strict).
class EAssumptionError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EAssumptionError"; }
};

// A file that cannot be opened or read, with the reason.
class EFileError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFileError"; }
};

// The bytes of the file at path ("-": standard input), named file in
// messages; one byte more than the reader takes at most, so that it can
// refuse a larger file without it being read whole (a regular file past the
// limit is refused here, with its whole size, as the reader says it).
// Throws EFileError or fit::EMeasuredCurveError.
std::string ReadFileBytes(const std::string& path, const std::string& file, Language language);

// How each curve is read and fitted: what ivfit's options say, whichever
// front end gives them.
struct CurveFitOptions {
    // The area, the temperature and the held parameters, checked
    // (FitInputsFromFields, ImpossibleInputField), their texts written with
    // the separator the results take.
    FitInputs Given;
    // The area was given; else the file's, else the default (assumed).
    bool AreaGiven = false;
    // Columns, units, convention, voltage window…; Block and Area are set
    // for each curve.
    fit::ReadOptions Reading;
    // Any assumption of the reader is an error (EAssumptionError).
    bool Strict = false;
    // Without one, the current, or the logarithm for a dark curve.
    std::optional<fit::FitObjective> Objective;
    std::optional<double> CurrentFloor; // [A]
    fit::FitIntervals Intervals = fit::FitIntervals::Linear;
    Language MessageLanguage = Language::Japanese;
};

// What the reader assumed, each key with ivfit's option that would settle
// it ("columns (--columns)"), the rows left out with their lines.
std::string AssumedText(const fit::Reading& reading, Language language);

// Block `block` (1-based; nothing: the reader's choice) of a file's bytes,
// with the area settled: inputs (options.Given) take the file's stated area
// when none was given, its text written with separator. areaSource is
// "option", "file" or "default" (then listed as assumed, "area").
struct ReadCurve {
    fit::MeasuredCurve Curve;
    std::string AreaSource;
};
ReadCurve ReadCurveAsFitted(const std::string& bytes, const std::string& name, std::optional<int> block,
                            const CurveFitOptions& options, FitInputs& inputs, char separator);

// The fit of a curve read so and the exact sweep of the fitted texts as
// START runs it (a sweep error goes into the outcome), with the math errors
// of this run alone. The points the objective left out join curve's
// reading, by line. cancel is called while both run and may throw
// ERunCancelled.
struct CurveFit {
    FitOutcome Outcome;
    std::uint64_t MathErrors = 0;
};
CurveFit FitAndSweepCurve(fit::MeasuredCurve& curve, FitInputs inputs, const CurveFitOptions& options, char separator,
                          const std::function<void()>& cancel);

// One curve of a batch as each() sees it, before the file's hysteresis is
// set: its row, and either the error's class or what was read and fitted.
struct BatchCurve {
    const batch::CurveRow& Row;
    std::string ErrorClass;                     // empty when fitted
    const fit::MeasuredCurve* Curve = nullptr;  // when read
    const FitInputs* Inputs = nullptr;          // when read: the area settled
    const CurveFit* Fit = nullptr;              // when fitted
    std::string AreaSource;
};

// The rows of one file from its bytes: a row per block in the file's order
// (a saved file of this program: its measured block), the hysteresis of its
// forward and reverse pairs set; one row with the error (block 0) when no
// block can be read. Field texts and numbers with "."; messages in the
// options' language, on one line. each (may be empty) sees every curve in
// order. ERunCancelled from cancel passes through.
std::vector<batch::CurveRow> BatchRowsOfFile(const std::string& file, const std::string& bytes,
                                             const CurveFitOptions& options, const std::function<void()>& cancel,
                                             const std::function<void(const BatchCurve&)>& each = {});

// The row of a file that gives no curve at all (it cannot be opened, no
// conditions name it…): block 0, the message on one line.
batch::CurveRow FileErrorRow(const std::string& file, std::string message);

// The batch writes every number and text with ".", whatever the locale.
inline constexpr char BatchSeparator = '.';

} // namespace cellsim
