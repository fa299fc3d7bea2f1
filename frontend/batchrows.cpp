/*
 * Reads a file's curves, fits and sweeps them, and reduces the outcome to table rows.
 * ReadCurveAsFitted settles the cell area for one curve. BatchRowsOfFile does so for a whole file
 * and sends its curves through FitAndSweepCurve. An area stated by the file replaces the default
 * and forces another read with it, so the area must be settled before a fit starts. Failures
 * travel as exceptions; BatchRowsOfFile turns them into error rows, but lets ERunCancelled
 * through.
 */
#include "batchrows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "exponential.h"
#include "fieldtext.h"
#include "measuredview.h"
#include "statistics.h"

namespace cellsim {

namespace {

// The ivfit option that settles what the reader assumed under this key.
const char* SettlingOption(const std::string& key)
{
    if (key == "columns")
        return "--columns";
    if (key == "voltage-unit")
        return "--voltage-unit";
    if (key == "current-unit")
        return "--current-unit";
    if (key == "convention")
        return "--convention";
    if (key == "block")
        return "--block";
    if (key == "area")
        return "--area";
    // Null tells AssumedText that no option settles the key; it then prints the key alone or, for
    // "left-out", the line numbers.
    return nullptr;
}

// The direction of the block read: the reader's, else from the points.
std::string DirectionOf(const fit::MeasuredCurve& curve)
{
    const auto& reading = curve.Reading;
    // BlockIndex counts from 1, hence the subtraction below; 0 or an index past the list falls
    // through to the points.
    if (reading.BlockIndex >= 1 && reading.BlockIndex <= reading.Blocks.size())
        return reading.Blocks[reading.BlockIndex - 1].Direction;
    if (curve.Voltages.size() >= 2) {
        // Compares just the two ends: voltages 0, 0.6, 0.3 give "up". Equal ends, or fewer than
        // two points, give "none".
        if (curve.Voltages.back() > curve.Voltages.front())
            return "up";
        if (curve.Voltages.back() < curve.Voltages.front())
            return "down";
    }
    return "none";
}

} // namespace

std::string AssumedText(const fit::Reading& reading, Language language)
{
    std::string out;
    for (const std::string& key : reading.Assumed) {
        out += out.empty() ? "" : ", ";
        out += key;
        // Keys "columns" and "area" become "columns (--columns), area (--area)".
        if (const char* option = SettlingOption(key))
            out += std::string(" (") + option + ")";
        else if (key == "left-out")
            out += LinesOpen.In(language);
        // Completes the text LinesOpen began above. That branch is reached because SettlingOption
        // has no entry for "left-out"; adding one there would leave LinesClose without its
        // opening.
        if (key == "left-out") {
            std::vector<std::size_t> lines;
            for (const fit::LeftOutRow& row : reading.LeftOut)
                lines.push_back(row.Line);
            out += measured::LeftOutLinesText(lines, language);
            out += LinesClose.In(language);
        }
    }
    return out;
}

namespace {

// The default area is an assumption; with Strict any assumption is an
// error.
void SettleAssumptions(fit::MeasuredCurve& curve, const std::string& areaSource, const CurveFitOptions& options,
                       const std::string& name)
{
    // Added before the strict test, so that a default area alone is enough to refuse the curve. It
    // appends without looking for an earlier entry, so call this once per curve read.
    if (areaSource == "default")
        curve.Reading.Assumed.push_back("area");
    if (options.Strict && !curve.Reading.Assumed.empty())
        throw EAssumptionError(
            ReaderAssumedText(name, AssumedText(curve.Reading, options.MessageLanguage), options.MessageLanguage));
}

} // namespace

ReadCurve ReadCurveAsFitted(const std::string& bytes, const std::string& name, std::optional<int> block,
                            const CurveFitOptions& options, FitInputs& inputs, char separator)
{
    fit::ReadOptions readOptions = options.Reading;
    // The caller's block and area replace whatever options.Reading holds for them.
    readOptions.Block = block;
    readOptions.Area = inputs.Options.Area;
    // The first read uses the area in inputs; its reading also tells whether the file states one.
    ReadCurve out{fit::ReadMeasuredCurve(bytes, name, readOptions), options.AreaGiven ? "option" : "default"};
    fit::MeasuredCurve& curve = out.Curve;
    // The area: the one given, else the one the file states, else the
    // default, which the reading then says it assumed.
    if (!options.AreaGiven && curve.Reading.StatedArea) {
        out.AreaSource = "file";
        inputs.Options.Area = *curve.Reading.StatedArea;
        // The number and its field text must change together, since the fit takes its inputs with
        // their texts.
        inputs.Texts[1] = fit::ShortestFieldText(1, *curve.Reading.StatedArea, separator);
        readOptions.Area = inputs.Options.Area;
        // Read again so that the curve is built with the stated area. curve refers to out.Curve,
        // so this replaces the curve returned.
        curve = fit::ReadMeasuredCurve(bytes, name, readOptions);
    }
    SettleAssumptions(curve, out.AreaSource, options, name);
    return out;
}

CurveFit FitAndSweepCurve(fit::MeasuredCurve& curve, FitInputs inputs, const CurveFitOptions& options, char separator,
                          const std::function<void()>& cancel)
{
    // The run's own count, so that runs on other threads keep theirs.
    const MathErrorsOfRun mathErrors;
    // inputs is a copy: the objective, floor, sigmas and intervals set here do not reach the
    // caller's inputs.
    ChooseObjective(inputs, curve.Reading, options.Objective);
    inputs.Options.CurrentFloor = options.CurrentFloor;
    inputs.Options.Sigmas = curve.Sigmas;
    inputs.Options.Intervals = options.Intervals;
    CurveFit out{FitMeasuredCurveFromFields(curve, inputs, separator, cancel), 0};
    // The exact program's sweep of the texts, as START runs it.
    SweepFittedCell(out.Outcome, separator, [&](double) {
        if (cancel)
            cancel();
    });
    // The points the objective left out join the reader's, by line (by
    // number from 1 for points given without a file).
    const fit::FitResult& result = out.Outcome.Result;
    if (!result.LeftOut.empty()) {
        for (const fit::FitLeftOut& point : result.LeftOut)
            curve.Reading.LeftOut.push_back(
                {point.Index < curve.Lines.size() ? curve.Lines[point.Index] : point.Index + 1, point.Reason});
        // The stable sort keeps the reader's entry ahead of the objective's where both name the
        // same line.
        std::stable_sort(curve.Reading.LeftOut.begin(), curve.Reading.LeftOut.end(),
                         [](const fit::LeftOutRow& a, const fit::LeftOutRow& b) { return a.Line < b.Line; });
    }
    // Taken after the sweep, so that the count covers the fit and the sweep; the 0 set above just
    // holds the place.
    out.MathErrors = mathErrors.Count();
    return out;
}

std::string ReadFileBytes(const std::string& path, const std::string& file, Language language)
{
    std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        const std::string reason = std::strerror(errno);
        throw EFileError(CannotOpenFileText(file, reason, language));
    }
    std::string bytes;
    char buffer[65536];
    // Goes on while the size is within the limit, so the bytes can end up to one buffer past it.
    // That excess is what marks the file as too large.
    while (bytes.size() <= fit::MaximumBytes) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.append(buffer, n);
        // A short read means either the end or an error; ferror below tells them apart.
        if (n < sizeof buffer)
            break;
    }
    const bool failed = std::ferror(f) != 0;
    // Saved now because fstat and fclose may change errno before the message is made.
    const int reason = errno;
    // Too large: the reader's refusal, with the size of the whole file
    // rather than of the part read.
    struct stat status {};
    // Only a regular file has a size to report. Over-long bytes from a pipe are returned as they
    // are, for the reader to refuse.
    if (!failed && bytes.size() > fit::MaximumBytes && fstat(fileno(f), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) > fit::MaximumBytes) {
        // Closed by hand before the throw, since nothing else owns the handle; standard input is
        // left open.
        if (f != stdin)
            std::fclose(f);
        throw fit::EMeasuredCurveError(fit::EMeasuredCurveError::Kind::TooLarge, file, 0, 0,
                                       std::to_string(status.st_size));
    }
    if (f != stdin)
        std::fclose(f);
    if (failed)
        throw EFileError(CannotReadFileText(file, std::strerror(reason), language));
    return bytes;
}

batch::CurveRow FileErrorRow(const std::string& file, std::string message)
{
    batch::CurveRow row;
    row.File = file;
    // Block 0 stands for the file as a whole; BatchCells leaves its cell empty.
    row.Block = 0;
    row.Error = std::move(message);
    // Messages are one line in a table's cell.
    std::replace(row.Error.begin(), row.Error.end(), '\n', ' ');
    return row;
}

std::vector<batch::CurveRow> BatchRowsOfFile(const std::string& file, const std::string& bytes,
                                             const CurveFitOptions& options, const std::function<void()>& cancel,
                                             const std::function<void(const BatchCurve&)>& each)
{
    const Language language = options.MessageLanguage;
    std::vector<batch::CurveRow> rows;
    // The area: the one given, else the one the file states (every block
    // read again with it), else the default.
    FitInputs given = options.Given;
    fit::ReadOptions readOptions = options.Reading;
    readOptions.Block.reset();
    readOptions.Area = given.Options.Area;
    std::string areaSource = options.AreaGiven ? "option" : "default";
    // Curves that failed, held back until one is fitted: a file none of
    // whose blocks can be read or fitted is one row of its own.
    struct Failed {
        // Holds copies, because visit gets the curve by pointer and the row may be handed on after
        // visit has returned.
        batch::CurveRow Row;
        std::string ErrorClass;
        std::optional<fit::MeasuredCurve> Curve;
        FitInputs Inputs;
    };
    std::vector<Failed> heldBack;
    bool anyFitted = false, restart = false;
    // Hands the held failures on in block order. The pointers given to each refer to elements of
    // heldBack, which is cleared afterwards, so each must copy what it wants to keep. A curve that
    // was not read gets null pointers and no area source.
    const auto release = [&] {
        for (Failed& f : heldBack) {
            if (each)
                each(BatchCurve{f.Row, f.ErrorClass, f.Curve ? &*f.Curve : nullptr, f.Curve ? &f.Inputs : nullptr,
                                nullptr, f.Curve ? areaSource : std::string()});
            rows.push_back(std::move(f.Row));
        }
        heldBack.clear();
    };
    const auto visit = [&](std::size_t k, fit::MeasuredCurve* curve, std::exception_ptr error) {
        // Happens at most once per file: the source is "file" afterwards, so the second pass does
        // not restart.
        if (curve && areaSource == "default" && curve->Reading.StatedArea) {
            areaSource = "file";
            given.Options.Area = *curve->Reading.StatedArea;
            given.Texts[1] = fit::ShortestFieldText(1, *curve->Reading.StatedArea, BatchSeparator);
            readOptions.Area = given.Options.Area;
            // Only failures came before the first curve read: none was
            // handed on yet.
            heldBack.clear();
            restart = true;
            return false;
        }
        FitInputs inputs = given;
        batch::CurveRow row;
        row.File = file;
        row.Block = k;
        try {
            // Rethrown inside the try, so that a block that cannot be read and one that cannot be
            // fitted share the handlers below.
            if (error)
                std::rethrow_exception(error);
            SettleAssumptions(*curve, areaSource, options, file);
            // Filled before the fit, so that the row of a failed fit still shows its points, area
            // and measured figures. A strict refusal above leaves them unset.
            row.Direction = DirectionOf(*curve);
            row.Assumed = curve->Reading.Assumed;
            row.Points = curve->Voltages.size();
            row.Area = inputs.Options.Area;
            row.Temperature = inputs.Options.Temperature;
            row.Measured = fit::FiguresOfMeasuredCurve(curve->Voltages, curve->Currents);
            const CurveFit fitted = FitAndSweepCurve(*curve, inputs, options, BatchSeparator, cancel);
            const FitOutcome& outcome = fitted.Outcome;
            row.Irradiance = outcome.Irradiance;
            row.Rmse = outcome.Rmse;
            for (int j = 0; j < fit::FitParameterCount; ++j) {
                const auto u = static_cast<std::size_t>(j);
                // Texts are indexed by input field, but Held, Bound and Interval95 by fit
                // parameter; this maps one to the other.
                const int field = FieldOfFitParameter[j];
                std::optional<std::pair<double, double>> interval;
                if (const auto& i = outcome.Result.Interval95[u]) {
                    // The interval comes in the model's unit and is scaled to the unit of the
                    // field text beside it.
                    const double scale = FieldUnitsPerModelUnit(field);
                    interval = std::make_pair(i->first * scale, i->second * scale);
                }
                row.Parameters[u] = {outcome.Texts[static_cast<std::size_t>(field)], outcome.Result.Held[u],
                                     outcome.Result.Bound[u], interval};
            }
            row.Measured = outcome.Measured;
            row.Efficiency = outcome.MeasuredEfficiency;
            anyFitted = true;
            // Earlier failures go out first: if block 1 failed and block 2 was fitted, the rows
            // stay in the order 1, 2.
            release();
            if (each)
                each(BatchCurve{row, {}, curve, &inputs, &fitted, areaSource});
            rows.push_back(std::move(row));
        } catch (const ERunCancelled&) {
            throw;
        } catch (const Exception& e) {
            row.Error = ErrorText(e, language);
            std::replace(row.Error.begin(), row.Error.end(), '\n', ' ');
            Failed failed{std::move(row), e.ClassName(), std::nullopt, inputs};
            // Null when the block itself could not be read; then the row and the error class are
            // all there is.
            if (curve)
                failed.Curve = *curve;
            heldBack.push_back(std::move(failed));
            // Once a curve has been fitted, a failure no longer has to wait.
            if (anyFitted)
                release();
        }
        return true;
    };
    try {
        fit::ReadEveryBlock(bytes, file, readOptions, visit);
        if (restart)
            fit::ReadEveryBlock(bytes, file, readOptions, visit);
    } catch (const ERunCancelled&) {
        throw;
    } catch (const Exception& e) {
        // An error of the whole read replaces the failures still held. Rows already released stay,
        // and the error row follows them; if nothing was fitted, it stands alone.
        heldBack.clear();
        heldBack.push_back({FileErrorRow(file, ErrorText(e, language)), e.ClassName(), std::nullopt, given});
    }
    if (!anyFitted && !heldBack.empty()) {
        // Nothing fitted: the file's first error stands for it.
        heldBack.resize(1);
        // Three failed blocks thus give one row with block 0 and the first block's message.
        // Dropping the curve makes release pass null pointers.
        heldBack.front().Row = FileErrorRow(file, heldBack.front().Row.Error);
        heldBack.front().Curve.reset();
    }
    release();

    std::vector<std::string> directions;
    std::vector<std::optional<double>> efficiencies;
    for (const batch::CurveRow& row : rows) {
        // A failed row may have a direction from before its fit failed, so it is blanked to keep
        // it out of a pair. The entry itself stays, because the indices are matched to rows by
        // position.
        directions.push_back(row.Error.empty() ? row.Direction : std::string());
        efficiencies.push_back(row.Efficiency);
    }
    const auto indices = batch::HysteresisIndices(directions, efficiencies);
    for (std::size_t k = 0; k < rows.size(); ++k)
        rows[k].HysteresisIndex = indices[k];
    return rows;
}

} // namespace cellsim
