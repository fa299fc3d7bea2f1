#include "batchrows.h"

#include <algorithm>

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
    return nullptr;
}

// The direction of the block read: the reader's, else from the points.
std::string DirectionOf(const fit::MeasuredCurve& curve)
{
    const auto& reading = curve.Reading;
    if (reading.BlockIndex >= 1 && reading.BlockIndex <= reading.Blocks.size())
        return reading.Blocks[reading.BlockIndex - 1].Direction;
    if (curve.Voltages.size() >= 2) {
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
        if (const char* option = SettlingOption(key))
            out += std::string(" (") + option + ")";
        else if (key == "left-out")
            out += LinesOpen.In(language);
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

ReadCurve ReadCurveAsFitted(const std::string& bytes, const std::string& name, std::optional<int> block,
                            const CurveFitOptions& options, FitInputs& inputs, char separator)
{
    fit::ReadOptions readOptions = options.Reading;
    readOptions.Block = block;
    readOptions.Area = inputs.Options.Area;
    ReadCurve out{fit::ReadMeasuredCurve(bytes, name, readOptions), options.AreaGiven ? "option" : "default"};
    fit::MeasuredCurve& curve = out.Curve;
    // The area: the one given, else the one the file states, else the
    // default, which the reading then says it assumed.
    if (!options.AreaGiven && curve.Reading.StatedArea) {
        out.AreaSource = "file";
        inputs.Options.Area = *curve.Reading.StatedArea;
        inputs.Texts[1] = fit::ShortestFieldText(1, *curve.Reading.StatedArea, separator);
        readOptions.Area = inputs.Options.Area;
        curve = fit::ReadMeasuredCurve(bytes, name, readOptions);
    }
    if (out.AreaSource == "default")
        curve.Reading.Assumed.push_back("area");
    if (options.Strict && !curve.Reading.Assumed.empty())
        throw EAssumptionError(
            ReaderAssumedText(name, AssumedText(curve.Reading, options.MessageLanguage), options.MessageLanguage));
    return out;
}

CurveFit FitAndSweepCurve(fit::MeasuredCurve& curve, FitInputs inputs, const CurveFitOptions& options, char separator,
                          const std::function<void()>& cancel)
{
    // The run's own count, so that runs on other threads keep theirs.
    const MathErrorsOfRun mathErrors;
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
        std::stable_sort(curve.Reading.LeftOut.begin(), curve.Reading.LeftOut.end(),
                         [](const fit::LeftOutRow& a, const fit::LeftOutRow& b) { return a.Line < b.Line; });
    }
    out.MathErrors = mathErrors.Count();
    return out;
}

batch::CurveRow FileErrorRow(const std::string& file, std::string message)
{
    batch::CurveRow row;
    row.File = file;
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
    std::vector<batch::CurveRow> rows;
    const Language language = options.MessageLanguage;
    std::size_t blocks = 1;
    bool anyRead = false;
    for (std::size_t k = 1; k <= blocks; ++k) {
        FitInputs inputs = options.Given;
        batch::CurveRow row;
        row.File = file;
        row.Block = k;
        std::optional<ReadCurve> read;
        try {
            read = ReadCurveAsFitted(bytes, file, static_cast<int>(k), options, inputs, BatchSeparator);
            fit::MeasuredCurve& curve = read->Curve;
            anyRead = true;
            blocks = std::max<std::size_t>(curve.Reading.BlockCount, 1);
            row.Direction = DirectionOf(curve);
            row.Assumed = curve.Reading.Assumed;
            row.Points = curve.Voltages.size();
            row.Area = inputs.Options.Area;
            row.Temperature = inputs.Options.Temperature;
            row.Measured = fit::FiguresOfMeasuredCurve(curve.Voltages, curve.Currents);
            const CurveFit fitted = FitAndSweepCurve(curve, inputs, options, BatchSeparator, cancel);
            const FitOutcome& outcome = fitted.Outcome;
            row.Irradiance = outcome.Irradiance;
            row.Rmse = outcome.Rmse;
            for (int j = 0; j < fit::FitParameterCount; ++j) {
                const auto u = static_cast<std::size_t>(j);
                const int field = FieldOfFitParameter[j];
                std::optional<std::pair<double, double>> interval;
                if (const auto& i = outcome.Result.Interval95[u]) {
                    const double scale = FieldUnitsPerModelUnit(field);
                    interval = std::make_pair(i->first * scale, i->second * scale);
                }
                row.Parameters[u] = {outcome.Texts[static_cast<std::size_t>(field)], outcome.Result.Held[u],
                                     outcome.Result.Bound[u], interval};
            }
            row.Measured = outcome.Measured;
            row.Efficiency = outcome.MeasuredEfficiency;
            if (each)
                each(BatchCurve{row, {}, &curve, &inputs, &fitted, read->AreaSource});
            rows.push_back(std::move(row));
        } catch (const ERunCancelled&) {
            throw;
        } catch (const Exception& e) {
            // A file none of whose blocks can be read is one row of its own.
            batch::CurveRow failed = anyRead ? row : FileErrorRow(file, std::string());
            failed.Error = ErrorText(e, language);
            std::replace(failed.Error.begin(), failed.Error.end(), '\n', ' ');
            if (each)
                each(BatchCurve{failed, e.ClassName(), read ? &read->Curve : nullptr, read ? &inputs : nullptr,
                                nullptr, read ? read->AreaSource : std::string()});
            rows.push_back(std::move(failed));
        }
    }
    std::vector<std::string> directions;
    std::vector<std::optional<double>> efficiencies;
    for (const batch::CurveRow& row : rows) {
        directions.push_back(row.Error.empty() ? row.Direction : std::string());
        efficiencies.push_back(row.Efficiency);
    }
    const auto indices = batch::HysteresisIndices(directions, efficiencies);
    for (std::size_t k = 0; k < rows.size(); ++k)
        rows[k].HysteresisIndex = indices[k];
    return rows;
}

} // namespace cellsim
