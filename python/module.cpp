// solarcell._native: the bindings under the Python package. They translate
// Python's values into ivsweep's and ivfit's options, run the same code those
// programs run, and hand back their JSON text and arrays; the package
// (solarcell/__init__.py) makes the user's objects of them. Nothing here
// decides a rule of its own.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "batchrun.h"
#include "batchtable.h"
#include "curvefiles.h"
#include "errors.h"
#include "exponential.h"
#include "exportnumber.h"
#include "fitoptions.h"
#include "fitoutput.h"
#include "fitrun.h"
#include "fitsession.h"
#include "measuredcurve.h"
#include "messages.h"
#include "options.h"
#include "orderedrun.h"
#include "output.h"
#include "sweep.h"

namespace py = pybind11;
using cellsim::fit::Language;

namespace {

// The package's exception classes by the class name the programs print
// ("EFitError", ...), set by the package when it is imported; "Exception"
// for any other, "usage" for a refused option.
py::dict& ErrorClasses()
{
    static py::dict* classes = new py::dict(); // never destroyed: outlives the interpreter's teardown
    return *classes;
}

[[noreturn]] void Raise(const std::string& kind, const std::string& message, std::size_t line = 0,
                        std::size_t column = 0, const py::dict& attributes = py::dict())
{
    py::dict& classes = ErrorClasses();
    const py::str key(classes.contains(kind) ? kind : std::string("Exception"));
    if (!classes.contains(key))
        throw std::runtime_error(message);
    const py::object type = classes[key];
    const py::object none = py::none();
    const py::object error =
        type(message, kind, line ? py::object(py::int_(line)) : none, column ? py::object(py::int_(column)) : none);
    for (const auto& [name, value] : attributes)
        py::setattr(error, name, value);
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// Where in the file a reader's error lies (1-based, 0 where it does not
// apply). The reader keeps the block number asked for in the column of a
// block the file does not have: that is no place in the file.
std::pair<std::size_t, std::size_t> Position(const cellsim::Exception& e)
{
    const auto* read = dynamic_cast<const cellsim::fit::EMeasuredCurveError*>(&e);
    if (!read || read->ErrorKind() == cellsim::fit::EMeasuredCurveError::Kind::BadBlock)
        return {0, 0};
    return {read->Line(), read->Column()};
}

// argv for the programs' option parsers.
struct Arguments {
    explicit Arguments(const char* program, const std::vector<std::string>& args) : texts(args)
    {
        texts.insert(texts.begin(), program);
        for (std::string& text : texts)
            pointers.push_back(text.data());
    }
    int Count() const { return static_cast<int>(pointers.size()); }
    char** Values() { return pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// Ctrl-C: while C++ runs without the GIL, the fit's and the sweep's
// look-ins ask Python whether a signal came, at most every 20 ms: they come
// once a point of a sweep, and taking the GIL each time would make threads
// fitting at once wait on each other. The handler's exception
// (KeyboardInterrupt) ends the run as ERunCancelled does, and is raised when
// the call returns.
class Interruption {
public:
    // On the thread the call runs C++ on, without the GIL.
    void Check()
    {
        if (m_pending)
            throw cellsim::ERunCancelled();
        const auto now = std::chrono::steady_clock::now();
        if (now < m_next)
            return;
        m_next = now + std::chrono::milliseconds(20);
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
            m_pending = std::make_unique<py::error_already_set>();
            throw cellsim::ERunCancelled();
        }
    }
    // With the GIL held.
    void RaisePending()
    {
        if (m_pending) {
            m_pending->restore();
            m_pending.reset();
            throw py::error_already_set();
        }
    }

private:
    std::unique_ptr<py::error_already_set> m_pending;
    std::chrono::steady_clock::time_point m_next = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
};

py::array_t<double> Array(const std::vector<double>& values)
{
    py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

std::vector<double> Vector(const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                           Language language)
{
    if (values.ndim() != 1)
        throw py::value_error(cellsim::pythonmessages::OneDimensional.In(language));
    return std::vector<double>(values.data(), values.data() + values.size());
}

// ---- sweep

py::tuple Sweep(const std::vector<std::string>& args)
{
    ivsweep::Options options;
    std::string usageError;
    Arguments argv("ivsweep", args);
    if (!ivsweep::ParseOptions(argv.Count(), argv.Values(), options, &usageError))
        Raise("usage", usageError);
    const char inputSeparator = ivsweep::InputSeparator(options.decimalSeparator);
    const char separator = options.decimalSeparator.value_or('.');
    std::vector<double> voltages, currents;
    std::optional<cellsim::TSweepResult> result;
    std::optional<std::string> errorClass;
    Interruption interruption;
    std::string message;
    std::uint64_t mathErrors = 0;
    {
        py::gil_scoped_release release;
        // This call's own count: calls on other threads keep theirs.
        const cellsim::MathErrorsOfRun errors;
        try {
            std::string texts[cellsim::ParameterCount];
            ivsweep::FieldTexts(options, inputSeparator, texts);
            const cellsim::TCellParameters parameters = cellsim::CellParametersFromTexts(texts, inputSeparator);
            result = cellsim::SweepCurve(
                parameters,
                [&](double v, double i) {
                    voltages.push_back(v);
                    currents.push_back(i);
                },
                {.Method = options.literal ? cellsim::TSweepMethod::Literal : cellsim::TSweepMethod::Fast,
                 .Monitor = [&](double) { interruption.Check(); },
                 .DecimalSeparator = separator});
        } catch (const cellsim::Exception& e) {
            errorClass = e.ClassName();
            message = cellsim::ErrorText(e, options.language);
        }
        mathErrors = errors.Count();
    }
    interruption.RaisePending();
    // With the points the sweep delivered before the error, as ivsweep's
    // JSON error object has them.
    if (errorClass)
        Raise(*errorClass, message, 0, 0, py::dict(py::arg("voltage") = Array(voltages), py::arg("current") = Array(currents)));
    std::vector<ivsweep::Point> points;
    points.reserve(voltages.size());
    for (std::size_t k = 0; k < voltages.size(); ++k)
        points.push_back({voltages[k], currents[k]});
    const std::string json =
        ivsweep::JsonText(ivsweep::JsonResult(points, *result, separator, mathErrors));
    return py::make_tuple(Array(voltages), Array(currents), json);
}

// ---- read and fit

struct Run {
    ivfit::Options options;
    cellsim::FitInputs inputs;
    char separator = '.';
};

// Parsed without the GIL, as the fit runs: two threads fitting at once
// wait on each other only while Python works.
Run ParsedRun(const std::vector<std::string>& args)
{
    Run run;
    std::string usageError;
    bool good = false;
    {
        py::gil_scoped_release release;
        Arguments argv("ivfit", args);
        if (ivfit::ParseOptions(argv.Count(), argv.Values(), run.options, &usageError)) {
            run.separator = run.options.decimalSeparator.value_or('.');
            const std::optional<cellsim::FitInputs> inputs =
                ivfit::CheckedInputs(run.options, run.separator, run.separator, &usageError);
            if (inputs) {
                run.inputs = *inputs;
                good = true;
            }
        }
    }
    if (!good)
        Raise("usage", usageError);
    return run;
}

// A measured curve as ivfit reads it, with the file's bytes and the options
// it was read with, so that a fit can read it again as ivfit would with the
// fit's options (an area changes currents given as densities).
struct Curve {
    std::string bytes;
    std::string name;
    std::vector<std::string> args;
    ivfit::ReadCurve read;
    double area = 0.5;
};

// ivfit's JSON "reading" object comes from its writer, which takes a whole
// report: a report of this curve alone gives it.
std::string ReadingJson(const Curve& curve)
{
    ivfit::FitReport report;
    report.curve = &curve.read.Curve;
    report.area = curve.area;
    report.areaSource = curve.read.AreaSource;
    return ivfit::JsonText(report);
}

// Reads the file (path) or the bytes, as `ivfit` with these arguments does.
std::shared_ptr<Curve> Read(const std::vector<std::string>& args, const std::optional<py::bytes>& data)
{
    Run run = ParsedRun(args);
    auto curve = std::make_shared<Curve>();
    curve->args = args;
    curve->name = run.options.file;
    if (data)
        curve->bytes = *data;
    std::optional<std::string> errorClass;
    std::string message;
    std::size_t line = 0, column = 0;
    {
        py::gil_scoped_release release;
        try {
            if (!data)
                curve->bytes = ivfit::ReadBytes(run.options.file, run.options.language);
            curve->read = ivfit::ReadAsIvfit(curve->bytes, curve->name, run.options, run.inputs, run.separator);
            curve->area = run.inputs.Options.Area;
        } catch (const cellsim::Exception& e) {
            errorClass = e.ClassName();
            message = cellsim::ErrorText(e, run.options.language);
            std::tie(line, column) = Position(e);
        }
    }
    if (errorClass)
        Raise(*errorClass, message, line, column);
    return curve;
}

// The fit of a read curve (its bytes read again with its arguments and the
// fit's after them, as one ivfit command line) or of two arrays, with the
// current's standard deviations when a third is given (the fit refuses
// them unless one per point, each above 0 and finite, as a file's column);
// gives ivfit's JSON text.
std::string Fit(const std::shared_ptr<Curve>& given, const std::optional<py::array_t<double>>& voltage,
                const std::optional<py::array_t<double>>& current, const std::optional<py::array_t<double>>& sigma,
                const std::vector<std::string>& fitArgs)
{
    std::vector<std::string> args = given ? given->args : std::vector<std::string>{};
    // The file's name stays the last argument.
    std::optional<std::string> file;
    if (given) {
        file = args.back();
        args.pop_back();
    }
    args.insert(args.end(), fitArgs.begin(), fitArgs.end());
    args.push_back(file.value_or("-"));
    Run run = ParsedRun(args);
    cellsim::fit::MeasuredCurve arrays;
    if (!given) {
        const Language language = run.options.language;
        if (!voltage || !current)
            throw py::type_error(cellsim::pythonmessages::FitTakes.In(language));
        arrays.Voltages = Vector(*voltage, language);
        arrays.Currents = Vector(*current, language);
        if (sigma)
            arrays.Sigmas = Vector(*sigma, language);
    }
    Interruption interruption;
    std::optional<std::string> errorClass;
    std::string message, json;
    std::size_t line = 0, column = 0;
    {
        py::gil_scoped_release release;
        try {
            std::optional<ivfit::ReadCurve> read;
            if (given)
                read = ivfit::ReadAsIvfit(given->bytes, given->name, run.options, run.inputs, run.separator);
            cellsim::fit::MeasuredCurve& curve = read ? read->Curve : arrays;
            const std::string areaSource = read ? read->AreaSource : run.options.areaText ? "option" : "default";
            const ivfit::FitReport report = ivfit::FitAndSweep(curve, run.inputs, run.options, areaSource,
                                                               run.separator, [&] { interruption.Check(); });
            json = ivfit::JsonText(report);
        } catch (const cellsim::Exception& e) {
            errorClass = e.ClassName();
            message = cellsim::ErrorText(e, run.options.language);
            std::tie(line, column) = Position(e);
        }
    }
    interruption.RaisePending();
    if (errorClass)
        Raise(*errorClass, message, line, column);
    return json;
}

// ---- many files

// ivfit's options of a batch over these paths. The paths are no arguments
// of the parser, so that any name ("-x" too) is a file's.
ivfit::Options ParsedBatch(std::vector<std::string> args, const std::vector<std::string>& paths)
{
    ivfit::Options options;
    std::string usageError;
    args.push_back("-");
    Arguments argv("ivfit", args);
    if (!ivfit::ParseOptions(argv.Count(), argv.Values(), options, &usageError))
        Raise("usage", usageError);
    options.files = paths;
    options.file = paths.empty() ? std::string() : paths.front();
    // Inputs the fit cannot take are bad usage here too, as ivfit refuses them
    // before any file.
    if (!ivfit::CheckedInputs(options, ivsweep::InputSeparator(options.decimalSeparator), '.', &usageError))
        Raise("usage", usageError);
    return options;
}

std::optional<ivfit::ConditionsTable> ConditionsOf(const ivfit::Options& options)
{
    if (!options.conditionsFile)
        return std::nullopt;
    std::string error;
    std::optional<ivfit::ConditionsTable> table;
    {
        py::gil_scoped_release release;
        table = ivfit::ReadConditions(*options.conditionsFile, options.language, &error);
    }
    if (!table)
        Raise("usage", error);
    return table;
}

// ivfit's batch with these arguments (--batch and the batch's options among
// them) over these paths: the rows of its CSV table, without the header, as
// ivfit writes them, on the threads --jobs says.
std::string FitFiles(const std::vector<std::string>& args, const std::vector<std::string>& paths)
{
    const ivfit::Options options = ParsedBatch(args, paths);
    const std::optional<ivfit::ConditionsTable> conditions = ConditionsOf(options);
    const unsigned jobs = options.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
    // Python sees a signal only on its main thread: the batch runs on a
    // thread of its own while the calling thread asks Python every 50 ms,
    // and a signal stops the fits at their next look-in.
    std::atomic<bool> stop = false;
    std::unique_ptr<py::error_already_set> pending;
    std::exception_ptr failure;
    std::string csv;
    {
        py::gil_scoped_release release;
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        std::thread runner([&] {
            try {
                const std::vector<std::string> files = cellsim::batch::CurveFiles(options.files, options.recursive);
                cellsim::batch::RunInOrder<ivfit::FileRows>(
                    files.size(), jobs,
                    [&](std::size_t i) {
                        return ivfit::BatchFileRows(files[i], options, conditions ? &*conditions : nullptr, false, [&] {
                            if (stop)
                                throw cellsim::ERunCancelled();
                        });
                    },
                    [&](std::size_t, ivfit::FileRows&& result) {
                        for (const cellsim::batch::CurveRow& row : result.rows)
                            csv += cellsim::BatchCsvRow(row);
                    });
            } catch (const cellsim::ERunCancelled&) {
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            finished = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        while (!changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; })) {
            if (pending)
                continue;
            lock.unlock();
            {
                py::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0) {
                    pending = std::make_unique<py::error_already_set>();
                    stop = true;
                }
            }
            lock.lock();
        }
        lock.unlock();
        runner.join();
    }
    if (pending) {
        pending->restore();
        throw py::error_already_set();
    }
    if (failure)
        std::rethrow_exception(failure);
    return csv;
}

// One file of ivfit's batch with these arguments: its CSV rows.
std::string FitFileRows(const std::vector<std::string>& args, const std::string& path)
{
    const ivfit::Options options = ParsedBatch(args, {path});
    const std::optional<ivfit::ConditionsTable> conditions = ConditionsOf(options);
    Interruption interruption;
    std::string csv;
    {
        py::gil_scoped_release release;
        try {
            const ivfit::FileRows result = ivfit::BatchFileRows(
                options.file, options, conditions ? &*conditions : nullptr, false, [&] { interruption.Check(); });
            for (const cellsim::batch::CurveRow& row : result.rows)
                csv += cellsim::BatchCsvRow(row);
        } catch (const cellsim::ERunCancelled&) {
        }
    }
    interruption.RaisePending();
    return csv;
}

// The paths ivfit's batch takes for these (folders walked, recursively when
// asked), in its order.
std::vector<std::string> CurveFiles(const std::vector<std::string>& paths, bool recursive)
{
    py::gil_scoped_release release;
    return cellsim::batch::CurveFiles(paths, recursive);
}

} // namespace

PYBIND11_MODULE(_native, m)
{
    m.doc() = "The C++ under the solarcell package; use the package's functions.";

    m.def(
        "_set_error_classes", [](const py::dict& classes) { ErrorClasses() = classes; },
        "The package's exception classes by the kind they stand for.");
    m.def(
        "_message",
        [](const std::string& key, const std::string& lang) {
            const Language language = cellsim::LanguageFromCode(lang);
            if (key == "number-or-text")
                return std::string(cellsim::pythonmessages::NumberOrTextNeeded.In(language));
            if (key == "fit-takes")
                return std::string(cellsim::pythonmessages::FitTakes.In(language));
            if (key == "arrays-take-no-file-option")
                return std::string(cellsim::pythonmessages::ArraysTakeNoFileOption.In(language));
            if (key == "sigma-of-arrays")
                return std::string(cellsim::pythonmessages::SigmaOfArrays.In(language));
            throw py::key_error(key);
        },
        py::arg("key"), py::arg("lang"), "The package's own messages from the program's message table.");
    m.def("_number_text", &cellsim::ExactNumber, py::arg("x"),
          "The shortest text that reads back as x, with '.' (ivsweep's and ivfit's JSON numbers).");
    m.def("_sweep", &Sweep, py::arg("args"),
          "ivsweep with these arguments: (voltages, currents, ivsweep's JSON text).");

    py::class_<Curve, std::shared_ptr<Curve>>(m, "_Curve")
        .def_property_readonly("voltage", [](const Curve& c) { return Array(c.read.Curve.Voltages); })
        .def_property_readonly("current", [](const Curve& c) { return Array(c.read.Curve.Currents); })
        .def_property_readonly("sigma",
                               [](const Curve& c) -> std::optional<py::array_t<double>> {
                                   if (c.read.Curve.Sigmas.empty())
                                       return std::nullopt;
                                   return Array(c.read.Curve.Sigmas);
                               })
        .def_property_readonly("name", [](const Curve& c) { return c.name; })
        .def_property_readonly("args", [](const Curve& c) { return c.args; })
        .def("_report_json", &ReadingJson);
    m.def("_read", &Read, py::arg("args"), py::arg("data") = py::none(),
          "ivfit's reading with these arguments (the file last), of the file or of the bytes given.");
    m.def("_fit", &Fit, py::arg("curve"), py::arg("voltage"), py::arg("current"), py::arg("sigma"), py::arg("args"),
          "ivfit's run: its JSON text.");
    m.def("_batch_header", &cellsim::BatchCsvHeader, "The header line of ivfit's batch CSV.");
    m.def("_fit_files", &FitFiles, py::arg("args"), py::arg("paths"),
          "ivfit's batch with these arguments over these paths: its CSV rows.");
    m.def("_fit_file_rows", &FitFileRows, py::arg("args"), py::arg("path"),
          "One file of ivfit's batch with these arguments: its CSV rows.");
    m.def("_curve_files", &CurveFiles, py::arg("paths"), py::arg("recursive"),
          "The files ivfit's batch takes for these paths, in its order.");
}
