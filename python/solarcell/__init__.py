"""The one-diode solar cell model and its fit, exact to the bit.

The same C++ as the command-line tools runs underneath, so every number is the
double ``ivsweep`` and ``ivfit`` print:

    >>> import solarcell
    >>> curve = solarcell.read("cell.csv")
    >>> result = solarcell.fit(curve, temperature=300)
    >>> result.parameters["rs"].text, result.rmse

- :func:`sweep` runs the model on the seven cell parameters (``ivsweep``).
- :func:`read` reads a measured I-V file as ``ivfit`` does.
- :func:`fit` fits the model to a measured curve or to two arrays (``ivfit``);
  :meth:`FitResult.to_dict` is ``ivfit --format json``'s document.
- :func:`fit_files` fits every block of many files (``ivfit``'s batch) into a
  pandas DataFrame of its CSV table; :func:`fit_file_rows` one file's rows and
  :func:`curve_files` the files of folders, the pieces to spread a study over
  a Dask cluster.

Every call takes ``lang="ja"`` (the default) or ``"en"`` for its messages, and
``separator="."`` for the decimal separator of the texts it takes and gives.
Errors are :class:`Error` and its subclasses, one per error class of the C++.
"""

from __future__ import annotations

import json
import os
from typing import Any, Dict, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _native

__all__ = [
    "sweep", "read", "fit", "fit_files", "fit_file_rows", "curve_files", "SweepResult", "MeasuredCurve", "FitResult", "Parameter",
    "Error", "UsageError", "ConvertError", "ExternalError", "MathError", "InvalidOpError",
    "ZeroDivideError", "MathOverflowError", "ScanNeverEndsError", "RunCancelledError",
    "ReadError", "FitError", "FileError", "AssumptionError",
]


# ---- Errors


class Error(Exception):
    """An error of the model, the reader or the fit.

    ``kind`` is the class name ``ivfit``'s and ``ivsweep``'s JSON error object
    gives (``"EMeasuredCurveError"``, ``"EFitError"``, ...; ``"usage"`` for an
    argument the programs would refuse as bad usage), ``message`` the text in
    the call's language, ``line`` and ``column`` (1-based) where in a file the
    error lies, else None.
    """

    def __init__(self, message: str, kind: str = "Exception", line: Optional[int] = None,
                 column: Optional[int] = None) -> None:
        super().__init__(message)
        self.message = message
        self.kind = kind
        self.line = line
        self.column = column


class UsageError(Error, ValueError):
    """An argument ``ivfit`` or ``ivsweep`` would refuse as bad usage (a unit,
    a column, a held value outside the search range, ...)."""


class ConvertError(Error, ValueError):
    """A text that is not a number (``EConvertError``)."""


class ExternalError(Error, ArithmeticError):
    """A processor fault (``EExternal``)."""


class MathError(ExternalError):
    """A floating-point fault of the model (``EMathError``)."""


class InvalidOpError(MathError):
    """An invalid operation (``EInvalidOp``)."""


class ZeroDivideError(MathError):
    """A division by zero (``EZeroDivide``)."""


class MathOverflowError(MathError):
    """An overflow (``EOverflow``)."""


class ScanNeverEndsError(Error):
    """A current scan that provably never ends (``EScanNeverEnds``)."""


class RunCancelledError(Error):
    """A run ended at the user's request (``ERunCancelled``); Ctrl-C raises
    KeyboardInterrupt instead."""


class ReadError(Error, ValueError):
    """A file that cannot be read as a measured curve (``EMeasuredCurveError``),
    with the line and column where that shows."""


class FitError(Error, ValueError):
    """Points the fit cannot work with (``EFitError``)."""


class FileError(Error, OSError):
    """A file that cannot be opened or read (``EFileError``)."""


class AssumptionError(Error, ValueError):
    """With ``strict=True``: the reader had to assume something
    (``EAssumptionError``)."""


_ERRORS = {
    "Exception": Error,
    "usage": UsageError,
    "EConvertError": ConvertError,
    "EExternal": ExternalError,
    "EMathError": MathError,
    "EInvalidOp": InvalidOpError,
    "EZeroDivide": ZeroDivideError,
    "EOverflow": MathOverflowError,
    "EScanNeverEnds": ScanNeverEndsError,
    "ERunCancelled": RunCancelledError,
    "EMeasuredCurveError": ReadError,
    "EFitError": FitError,
    "EFileError": FileError,
    "EAssumptionError": AssumptionError,
}
_native._set_error_classes(_ERRORS)

# ---- Arguments: the keywords become the programs' options.

Number = Union[float, int, str]

# The seven fields in field order, with ivsweep's option for each.
_FIELDS = ("jph", "area", "j0", "rsh", "rs", "n", "temperature")
_FIELD_OPTIONS = ("--jph", "--area", "--j0", "--rsh", "--rs", "--n", "--t")


def _text(value: Number, separator: str, lang: str) -> str:
    """A field's text: a text as given, a number as the shortest text that
    reads back as it (with the separator)."""
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{_native._message('number-or-text', lang)}: {type(value).__name__}")
    return _native._number_text(float(value)).replace(".", separator)


def _common(lang: str, separator: str) -> list:
    return [f"--lang={lang}", f"--decimal-separator={separator}"]


def _option(name: str, value: Any) -> list:
    return [] if value is None else [f"{name}={value}"]


# ---- sweep


_FIGURES = (
    ("open_circuit_voltage", "OpenCircuitVoltage"),
    ("short_circuit_current", "ShortCircuitCurrent"),
    ("maximum_power", "MaximumPower"),
    ("fill_factor", "FillFactor"),
    ("efficiency", "Efficiency"),
)


class SweepResult:
    """One sweep of the model: the points and the five figures.

    ``voltage`` [V] and ``current`` [A] (load convention: a lit cell delivers
    power where the current is negative) are the points; the figures are
    ``open_circuit_voltage`` [V] (None when no point has a negative current),
    ``short_circuit_current`` [mA], ``maximum_power`` [mW], ``fill_factor``
    (None with Voc) and ``efficiency`` [%] under 100 mW/cm²; ``texts`` holds
    them as the window writes them. ``math_errors`` counts the model's
    math-error reports during the call (its own: calls running at the same
    time on other threads keep theirs). :meth:`to_dict` is ``ivsweep --format json``'s
    document.
    """

    def __init__(self, voltage: np.ndarray, current: np.ndarray, document: str) -> None:
        self.voltage = voltage
        self.current = current
        self._json = document
        d = json.loads(document)
        for name, key in _FIGURES:
            setattr(self, name, d["figures"][key])
        self.texts: Dict[str, Optional[str]] = {name: d["texts"][key] for name, key in _FIGURES}
        self.evaluations: int = d["evaluations"]
        self.math_errors: int = d["mathErrors"]

    def to_dict(self) -> Dict[str, Any]:
        """``json.loads`` of ``ivsweep --format json``'s output for the same parameters."""
        return json.loads(self._json)

    def __repr__(self) -> str:
        return (f"SweepResult({len(self.voltage)} points, Voc={self.texts['open_circuit_voltage']} V, "
                f"Isc={self.texts['short_circuit_current']} mA, Pmax={self.texts['maximum_power']} mW, "
                f"FF={self.texts['fill_factor']}, Eff={self.texts['efficiency']} %)")


def sweep(jph: Optional[Number] = None, area: Optional[Number] = None, j0: Optional[Number] = None,
          rsh: Optional[Number] = None, rs: Optional[Number] = None, n: Optional[Number] = None,
          temperature: Optional[Number] = None, *, literal: bool = False, lang: str = "ja",
          separator: str = ".") -> SweepResult:
    """Sweeps the model from -0.2 V to 1 V in 1 mV steps, as START and ``ivsweep`` do.

    The parameters are in the window's units: ``jph`` [mA/cm²], ``area``
    [cm²], ``j0`` [A/cm²], ``rsh`` [kΩ], ``rs`` [Ω], ``n``, ``temperature``
    [K]; each a number or a field text ("0,5" with ``separator=","``); one not
    given keeps the window's initial text. ``literal=True`` runs the
    step-by-step scan (the same points, slower). Raises :class:`ConvertError`
    for a text that is not a number, :class:`ScanNeverEndsError`,
    :class:`MathError` and the like for a cell the model cannot sweep; such an
    error's ``voltage`` and ``current`` hold the points made before it.
    Releases the GIL while it runs; Ctrl-C raises KeyboardInterrupt.
    """
    values = (jph, area, j0, rsh, rs, n, temperature)
    args = _common(lang, separator)
    for option, value in zip(_FIELD_OPTIONS, values):
        if value is not None:
            args.append(f"{option}={_text(value, separator, lang)}")
    if literal:
        args.append("--literal")
    voltage, current, document = _native._sweep(args)
    return SweepResult(voltage, current, document)


# ---- read


class MeasuredCurve:
    """A measured I-V curve as ``ivfit`` reads it.

    ``voltage`` [V] and ``current`` [A] in file order, load convention (a lit
    cell delivers power where the current is negative), whatever the file's
    units and convention; ``sigma`` [A] the current's standard deviations
    read with ``sigma_column`` (None without); ``reading`` is ``ivfit``'s
    JSON ``reading`` object (delimiter, columns, units, convention and why,
    the block read, ``assumed``, rows left out and why, the area and where it
    came from, ``sigmaColumn``, ``voltageRange``); ``blocks`` the file's
    blocks (``reading["blocks"]``); ``name`` the file's name. The points
    outside a ``voltage_range`` are not among the arrays (they are in
    ``reading["leftOut"]``).
    """

    def __init__(self, native: Any) -> None:
        self._native = native
        self.voltage: np.ndarray = native.voltage
        self.current: np.ndarray = native.current
        self.sigma: Optional[np.ndarray] = native.sigma
        self.name: str = native.name
        self.reading: Dict[str, Any] = json.loads(native._report_json())["reading"]
        self.blocks = self.reading["blocks"]

    def __len__(self) -> int:
        return len(self.voltage)

    def __repr__(self) -> str:
        return f"MeasuredCurve({self.name!r}, {len(self)} points)"


def _number_option(name: str, value: Optional[Number], separator: str, lang: str) -> list:
    return [] if value is None else [f"{name}={_text(value, separator, lang)}"]


VoltageRange = Union[str, Tuple[Optional[Number], Optional[Number]]]


def _voltage_range_option(value: Optional[VoltageRange], separator: str, lang: str) -> list:
    """--voltage-range MIN:MAX from a text as ivfit takes it or a pair whose
    None is an open side; ivfit's parser judges either."""
    if value is None:
        return []
    if not isinstance(value, str):
        value = ":".join("" if side is None else _text(side, separator, lang) for side in value)
    return [f"--voltage-range={value}"]


def _reading_args(area, columns, voltage_unit, current_unit, convention, delimiter, decimal_comma, block, strict,
                  separator, lang, sigma_column=None, voltage_range=None) -> list:
    args = _option("--area", None if area is None else _text(area, separator, lang))
    if columns is not None:
        voltage_column, current_column = columns
        args.append(f"--columns={voltage_column},{current_column}")
    args += _option("--voltage-unit", voltage_unit)
    args += _option("--current-unit", current_unit)
    args += _option("--convention", convention)
    args += _option("--delimiter", {"\t": "tab", " ": "space"}.get(delimiter, delimiter))
    args += _option("--block", block)
    if decimal_comma:
        args.append("--decimal-comma")
    if strict:
        args.append("--strict")
    args += _option("--sigma-column", sigma_column)
    args += _voltage_range_option(voltage_range, separator, lang)
    return args


def _fit_args(objective, current_floor, intervals, irradiance, separator, lang) -> list:
    """The fit's own options (not the reader's)."""
    args = _option("--objective", objective)
    args += _number_option("--current-floor", current_floor, separator, lang)
    args += _option("--intervals", intervals)
    args += _number_option("--irradiance", irradiance, separator, lang)
    return args


def read(source: Union[str, "os.PathLike[str]", bytes, bytearray, memoryview], *, name: Optional[str] = None,
         area: Optional[Number] = None, columns: Optional[Tuple[int, int]] = None,
         voltage_unit: Optional[str] = None, current_unit: Optional[str] = None,
         convention: Optional[str] = None, delimiter: Optional[str] = None, decimal_comma: bool = False,
         block: Optional[int] = None, sigma_column: Optional[int] = None,
         voltage_range: Optional[VoltageRange] = None, strict: bool = False, lang: str = "ja",
         separator: str = ".") -> MeasuredCurve:
    """Reads a measured I-V file (a path, or the file's bytes) as ``ivfit`` does.

    The options are ``ivfit``'s reading options, and anything not given is the
    reader's to find (and listed in ``reading["assumed"]`` when it had to
    assume it): ``columns=(voltage, current)`` (1-based), ``voltage_unit``
    ("V", "mV"), ``current_unit`` ("A", "mA", "uA", "nA", "pA", "A/cm2",
    "mA/cm2", ...), ``convention`` ("load" or "generator"), ``delimiter``
    (",", ";", "tab", "space"), ``decimal_comma``, ``block`` (1-based),
    ``area`` [cm²] (else the one the file states, else 0.5; it turns current
    densities into currents), ``sigma_column`` (1-based: the column of the
    current's standard deviations, in the current column's unit and scaling,
    area included; each must be above 0), ``voltage_range`` [V] (``(min,
    max)``, either None for an open side, or ivfit's text "MIN:MAX": the
    rows outside are left out, reason "outside-voltage-range"),
    ``strict=True`` (any assumption raises :class:`AssumptionError`).
    ``name`` names bytes in messages ("-" as for standard input). Raises
    :class:`ReadError` with ``line`` and ``column`` (a σ not above 0 too),
    :class:`FileError`, :class:`UsageError` for an option ``ivfit`` refuses.
    """
    args = _common(lang, separator)
    args += _reading_args(area, columns, voltage_unit, current_unit, convention, delimiter, decimal_comma, block,
                          strict, separator, lang, sigma_column, voltage_range)
    if isinstance(source, (bytes, bytearray, memoryview)):
        args.append("-" if name is None else name)
        return MeasuredCurve(_native._read(args, bytes(source)))
    path = os.fspath(source)
    if not isinstance(path, str):
        path = os.fsdecode(path)
    # ivfit's own command line cannot take a name that starts with "-" either.
    args.append(os.path.join(".", path) if path.startswith("-") else path)
    return MeasuredCurve(_native._read(args))


# ---- fit

# Keys of the parameters: ivfit's JSON keys.
_PARAMETER_KEYS = ("PhotocurrentDensity", "Area", "SaturationCurrentDensity", "ShuntResistance",
                   "SeriesResistance", "DiodeFactor", "Temperature")


# Python's names of the fitted parameters by ivfit's JSON keys.
_PARAMETER_NAMES = dict(zip(_PARAMETER_KEYS, _FIELDS))


class Parameter:
    """One of the seven parameters after a fit, in the window's unit.

    ``text`` is the field text to type into the window (the shortest that
    gives the fitted value back); ``value`` the double it gives in the field's
    unit, ``model_value`` in the model's; ``rounded`` the value rounded to
    its uncertainty, as a text with "." (the held ones: their text);
    ``held`` true for a held parameter and for the area and the temperature
    (never fitted); ``standard_error`` of the value in the field's unit, or
    of its natural logarithm when ``standard_error_of_logarithm`` (J0, Rsh);
    ``interval95`` the 95 % interval (low, high) in the field's unit, linear
    or profile as the fit's ``intervals`` says (a profile interval's open
    side is None); ``at_bound`` "lower", "upper", "infinity" (Rsh) or None.
    Undetermined figures are None.
    """

    def __init__(self, d: Mapping[str, Any]) -> None:
        self.text: str = d["text"]
        self.value: float = d["value"]
        self.model_value: float = d["modelValue"]
        self.rounded: str = d["rounded"]
        self.held: bool = d["held"]
        self.standard_error: Optional[float] = d["standardError"]
        self.standard_error_of_logarithm: bool = d["standardErrorOfLogarithm"]
        self.interval95: Optional[Tuple[Optional[float], Optional[float]]] = (
            None if d["interval95"] is None else tuple(d["interval95"]))
        self.at_bound: Optional[str] = d["atBound"]

    def __repr__(self) -> str:
        return f"Parameter({self.text!r}{', held' if self.held else ''})"


# The continuous solution's figures: the sweep's and the voltage of the
# maximum power point.
_CONTINUOUS_FIGURES = _FIGURES[:3] + (("maximum_power_voltage", "MaximumPowerVoltage"),) + _FIGURES[3:]


class FitResult:
    """The fit of the model to a measured curve, as ``ivfit`` reports it.

    ``parameters`` maps "jph", "area", "j0", "rsh", "rs", "n", "temperature"
    to :class:`Parameter`; ``rmse`` [A] (of the current, whatever the
    objective), ``fitted_current`` [A] are of the fitted texts' values,
    ``residuals`` = measured − fitted [A], in the points' order;
    ``point_count`` the points fitted; ``correlations`` the 5×5 matrix of
    Jph, J0, Rsh, Rs, n (NaN where undetermined).

    The figures (:class:`SweepResult`'s names and units): ``figures`` of the
    exact sweep of the fitted texts as START runs it (None when that sweep
    failed, ``sweep_error`` then gives its "class" and "message");
    ``continuous_figures`` of the same cell from the continuous solution over
    the whole curve, with ``maximum_power_voltage`` [V]; ``measured`` of the
    points themselves (Voc and Isc interpolated at the first crossing, Pmax
    the largest −V·I); the efficiencies under ``irradiance`` [mW/cm²].

    What was fitted: ``objective`` ("current", "log" or "relative"),
    ``weighted`` (standard deviations given), ``cost`` the sum of squares the
    fit minimised at the fitted values, ``current_floor`` [A] of log and
    relative (None for current); ``intervals`` "linear" or "profile",
    ``intervals_conditional_on`` the parameters ("rsh", ...) at a bound or
    at infinity that every interval is conditional on, ``intervals_open``
    those whose profile interval is open, with (lower open, upper open).

    ``left_out`` the points left out of the fit (each {"line", "reason"}:
    the file's line, or the point's number from 1 for arrays; reasons such
    as "outside-voltage-range", "below-current-floor", "sign");
    ``notes`` keys such as "objective-log-dark", "open-circuit-beyond-sweep",
    "intervals-conditional"; ``reading`` the curve's reading (None for
    arrays); ``constants`` the model's "q" and "k"; ``evaluations`` the
    objective's evaluations; ``math_errors`` the model's math-error reports
    during the call (its own: calls running at the same time on other
    threads keep theirs).
    """

    def __init__(self, document: str, with_reading: bool) -> None:
        self._json = document
        self._with_reading = with_reading
        d = json.loads(document)
        self.parameters: Dict[str, Parameter] = {
            name: Parameter(d["parameters"][key]) for name, key in zip(_FIELDS, _PARAMETER_KEYS)}
        self.rmse: float = d["rmse"]
        self.point_count: int = d["pointCount"]
        self.fitted_current = np.array(d["fittedCurrents"], dtype=float)
        self.residuals = np.array(d["residuals"], dtype=float)
        self.correlations = np.array(
            [[np.nan if x is None else x for x in row] for row in d["correlations"]["matrix"]], dtype=float)
        figures = d["figures"]
        self.figures: Optional[Dict[str, Optional[float]]] = (
            None if figures is None else {name: figures[key] for name, key in _FIGURES})
        self.sweep_error: Optional[Dict[str, str]] = d.get("sweepError")
        self.continuous_figures: Dict[str, Optional[float]] = {
            name: d["continuousFigures"][key] for name, key in _CONTINUOUS_FIGURES}
        self.measured: Dict[str, Optional[float]] = {name: d["measured"][key] for name, key in _FIGURES}
        self.irradiance: float = d["irradiance"]
        self.objective: str = d["objective"]
        self.weighted: bool = d["weighted"]
        self.cost: float = d["cost"]
        self.current_floor: Optional[float] = d["currentFloor"]
        self.intervals: str = d["intervals"]
        self.intervals_conditional_on: list = [_PARAMETER_NAMES[key] for key in d["intervalsConditionalOn"]]
        self.intervals_open: Dict[str, Tuple[bool, bool]] = {
            _PARAMETER_NAMES[key]: tuple(sides) for key, sides in d["intervalsOpen"].items()}
        self.left_out: list = d["reading"]["leftOut"]
        self.notes: list = d["notes"]
        self.reading: Optional[Dict[str, Any]] = d["reading"] if with_reading else None
        self.constants: Dict[str, float] = d["constants"]
        self.evaluations: int = d["evaluations"]
        self.math_errors: int = d["mathErrors"]

    def to_dict(self) -> Dict[str, Any]:
        """``json.loads`` of ``ivfit --format json``'s output for the same file
        and options; without ``reading`` for a fit of two arrays."""
        d = json.loads(self._json)
        if not self._with_reading:
            del d["reading"]
        return d

    def __repr__(self) -> str:
        texts = ", ".join(f"{k}={p.text}" for k, p in self.parameters.items())
        return f"FitResult({texts}, rmse={self.rmse!r})"


def fit(curve: Union[MeasuredCurve, Sequence[float], np.ndarray], current: Optional[Sequence[float]] = None, *,
        area: Optional[Number] = None, temperature: Optional[Number] = None,
        hold: Optional[Mapping[str, Number]] = None, objective: Optional[str] = None,
        current_floor: Optional[Number] = None, sigma: Optional[Sequence[float]] = None,
        sigma_column: Optional[int] = None, voltage_range: Optional[VoltageRange] = None,
        intervals: Optional[str] = None, irradiance: Optional[Number] = None, strict: bool = False,
        lang: str = "ja", separator: str = ".") -> FitResult:
    """Fits the one-diode model, as ``ivfit`` does.

    ``fit(curve)`` takes a :class:`MeasuredCurve` (its file read again with
    its reading options and these, exactly as one ``ivfit`` command line);
    ``fit(voltage, current)`` two arrays, [V] and [A], load convention.
    ``area`` [cm²] (else the curve's, else 0.5) and ``temperature`` [K] (else
    300) are given, never fitted; ``hold`` maps parameters ("jph", "j0",
    "rsh", "rs", "n", or ivfit's longer names) to values held at their
    field's value. Numbers or field texts, in the window's units.

    ``objective`` is what the fit minimises: "current" (the differences of
    the current; the default for a lit curve), "log" (of its logarithm; the
    default for a dark curve, with the note "objective-log-dark"; points
    below the current floor or of the other sign than the model's are left
    out) or "relative" (the differences over max(|I|, floor));
    ``current_floor`` [A] their floor (default ten times the file's finest
    current step). Standard deviations of the current make it weighted
    least squares with χ²-based intervals: ``sigma_column`` (1-based) of a
    curve's file, as :func:`read` takes it, or ``sigma`` [A], an array of
    one per point for a fit of arrays. ``voltage_range`` [V] fits only the
    curve's points inside (``(min, max)``, None an open side, or "MIN:MAX";
    the others go to ``left_out``, and ``fitted_current`` and ``residuals``
    are of the points inside); for arrays, select the points instead.
    ``intervals`` "linear" (default) or "profile" (profile likelihood);
    ``irradiance`` [mW/cm²] (default 100) the light the efficiencies are
    of; ``strict=True`` refuses a curve on which the reader had to assume
    anything (:class:`AssumptionError`; arrays are no reading).

    Raises :class:`FitError` for points the fit cannot take (a σ not above
    0 or not finite too), :class:`ConvertError` and :class:`UsageError` for
    values it cannot take, as ``ivfit`` refuses them. Releases the GIL while
    it runs; Ctrl-C raises KeyboardInterrupt.
    """
    if isinstance(curve, MeasuredCurve) != (current is None):
        raise TypeError(_native._message("fit-takes", lang))
    args = _common(lang, separator)
    args += _option("--area", None if area is None else _text(area, separator, lang))
    args += _option("--temperature", None if temperature is None else _text(temperature, separator, lang))
    for key, value in (hold or {}).items():
        args.append(f"--hold={key}={_text(value, separator, lang)}")
    args += _fit_args(objective, current_floor, intervals, irradiance, separator, lang)
    if isinstance(curve, MeasuredCurve):
        if sigma is not None:
            raise UsageError(_native._message("sigma-of-arrays", lang), "usage")
        args += _option("--sigma-column", sigma_column)
        args += _voltage_range_option(voltage_range, separator, lang)
        if strict:
            args.append("--strict")
        return FitResult(_native._fit(curve._native, None, None, None, args), True)
    if sigma_column is not None or voltage_range is not None:
        raise UsageError(_native._message("arrays-take-no-file-option", lang), "usage")
    voltage = np.asarray(curve, dtype=float)
    current = np.asarray(current, dtype=float)
    sigma = None if sigma is None else np.asarray(sigma, dtype=float)
    return FitResult(_native._fit(None, voltage, current, sigma, args), False)


# ---- many files

PathLike = Union[str, "os.PathLike[str]"]


def _path(path: PathLike) -> str:
    path = os.fspath(path)
    return path if isinstance(path, str) else os.fsdecode(path)


def _batch_args(area, temperature, hold, irradiance, columns, voltage_unit, current_unit, convention, delimiter,
                decimal_comma, strict, conditions, lang, separator, objective, current_floor, sigma_column,
                voltage_range, intervals) -> list:
    args = _common(lang, separator) + ["--batch"]
    args += _reading_args(area, columns, voltage_unit, current_unit, convention, delimiter, decimal_comma, None,
                          strict, separator, lang, sigma_column, voltage_range)
    args += _option("--temperature", None if temperature is None else _text(temperature, separator, lang))
    args += _fit_args(objective, current_floor, intervals, irradiance, separator, lang)
    for key, value in (hold or {}).items():
        args.append(f"--hold={key}={_text(value, separator, lang)}")
    args += _option("--conditions", None if conditions is None else _path(conditions))
    return args


# The batch table's columns that hold texts (the fitted values are the field
# texts: "1e300" stays "1e300") and whole numbers; every other column is a
# double, read back exactly.
_TEXT_COLUMNS = {"file", "direction", "status", "message", "assumed", "Jph_mA_cm2", "J0_A_cm2", "Rsh_kOhm",
                 "Rs_Ohm", "n"}
_WHOLE_COLUMNS = {"block", "points"}


def _table(rows: str) -> "Any":
    import io

    import pandas as pd

    header = _native._batch_header()
    dtype = {}
    for name in header.strip().split(","):
        if name in _TEXT_COLUMNS or name.endswith("_bound"):
            dtype[name] = object
        elif name in _WHOLE_COLUMNS:
            dtype[name] = "Int64"
        else:
            dtype[name] = "float64"
    # Only an empty cell is no value (a file may be named "NA"); numbers read
    # back as the doubles written ("round_trip": pandas' fast reader may miss
    # the last bit).
    return pd.read_csv(io.StringIO(header + rows), dtype=dtype, keep_default_na=False, na_values=[""],
                       float_precision="round_trip")


def fit_files(paths: Union[PathLike, Sequence[PathLike]], jobs: Optional[int] = None, recursive: bool = False,
              conditions: Optional[PathLike] = None, *, area: Optional[Number] = None,
              temperature: Optional[Number] = None, hold: Optional[Mapping[str, Number]] = None,
              irradiance: Optional[Number] = None, columns: Optional[Tuple[int, int]] = None,
              voltage_unit: Optional[str] = None, current_unit: Optional[str] = None,
              convention: Optional[str] = None, delimiter: Optional[str] = None, decimal_comma: bool = False,
              strict: bool = False, objective: Optional[str] = None, current_floor: Optional[Number] = None,
              sigma_column: Optional[int] = None, voltage_range: Optional[VoltageRange] = None,
              intervals: Optional[str] = None, lang: str = "ja", separator: str = ".") -> "Any":
    """Fits every block of every file, as ``ivfit``'s batch does: a pandas DataFrame of its CSV table.

    ``paths`` are files and folders (a folder's measured-data files, and its
    subfolders' with ``recursive=True``), in order; ``jobs`` threads work on
    them (default: one per processor) and the rows come in the files' order
    whatever their number. ``conditions`` is a CSV of
    ``file,area_cm2,temperature_K[,irradiance_mW_cm2]`` giving each file its
    own; the other options are :func:`fit`'s and :func:`read`'s, the same
    for every file (``irradiance`` [mW/cm²] the light the efficiency is of;
    ``objective``, ``current_floor``, ``sigma_column``, ``voltage_range`` and
    ``intervals`` as :func:`fit` takes them; each file's dark curves are
    fitted on the logarithm unless ``objective`` says otherwise).

    The table has exactly the columns and rows of ``ivfit --format csv``
    (one row per block; a file that cannot be read is one row with an empty
    ``block``; a curve that cannot be fitted has ``status`` "error" and the
    reason in ``message``, in ``lang``). The fitted values (``Jph_mA_cm2`` …
    ``n``), ``file``, ``direction``, ``status``, ``message``, ``assumed`` and
    the ``*_bound`` columns are texts; ``block`` and ``points`` whole numbers
    (pandas' ``Int64``); every other column a float, the very double
    ``ivfit`` wrote. An empty cell is NaN (``pd.NA`` in the whole-number
    columns). Failed curves raise nothing; an option ``ivfit`` refuses as
    bad usage (an unknown objective, a voltage range whose minimum is above
    its maximum, ...) and a conditions file that cannot be used raise
    :class:`UsageError`. Releases the GIL while it runs; Ctrl-C
    raises KeyboardInterrupt.
    """
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    names = [_path(p) for p in paths]
    args = _batch_args(area, temperature, hold, irradiance, columns, voltage_unit, current_unit, convention,
                       delimiter, decimal_comma, strict, conditions, lang, separator, objective, current_floor,
                       sigma_column, voltage_range, intervals)
    args += _option("--jobs", jobs)
    if recursive:
        args.append("--recursive")
    rows = _native._fit_files(args, names) if names else ""
    return _table(rows)


def fit_file_rows(path: PathLike, conditions: Optional[PathLike] = None, *, area: Optional[Number] = None,
                  temperature: Optional[Number] = None, hold: Optional[Mapping[str, Number]] = None,
                  irradiance: Optional[Number] = None, columns: Optional[Tuple[int, int]] = None,
                  voltage_unit: Optional[str] = None, current_unit: Optional[str] = None,
                  convention: Optional[str] = None, delimiter: Optional[str] = None, decimal_comma: bool = False,
                  strict: bool = False, objective: Optional[str] = None, current_floor: Optional[Number] = None,
                  sigma_column: Optional[int] = None, voltage_range: Optional[VoltageRange] = None,
                  intervals: Optional[str] = None, lang: str = "ja", separator: str = ".") -> "Any":
    """One file's rows of :func:`fit_files`' table (the same options): a DataFrame.

    The unit of work to spread over many processes or machines: the rows of
    :func:`fit_files` on many files are the rows of each file in turn.
    """
    args = _batch_args(area, temperature, hold, irradiance, columns, voltage_unit, current_unit, convention,
                       delimiter, decimal_comma, strict, conditions, lang, separator, objective, current_floor,
                       sigma_column, voltage_range, intervals)
    return _table(_native._fit_file_rows(args, _path(path)))


def curve_files(paths: Union[PathLike, Sequence[PathLike]], recursive: bool = False) -> list:
    """The files :func:`fit_files` (and ``ivfit``'s batch) fits for these
    paths, in its order: a folder's measured-data files sorted, its
    subfolders' too with ``recursive=True``; files as given."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    return _native._curve_files([_path(p) for p in paths], recursive)
