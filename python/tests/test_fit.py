"""read() and fit() give ivfit's reading and JSON document, bit for bit."""

import numpy as np
import pytest

import solarcell
from conftest import FILES, IVFIT, SOURCE, exact, run

# Options of a fit: keyword arguments of fit() and ivfit's options.
OPTIONS = [
    ("defaults", {}, []),
    ("n held", {"hold": {"n": 1.5}}, ["--hold", "n=1.5"]),
    ("no series, no shunt", {"hold": {"rs": 0, "rsh": "1e300"}}, ["--hold", "rs=0", "--hold", "rsh=1e300"]),
    ("area and temperature", {"area": 0.25, "temperature": "310"}, ["--area", "0.25", "--temperature", "310"]),
    ("long names, Jph held", {"hold": {"photocurrent-density": "20"}}, ["--hold", "jph=20"]),
]


@pytest.mark.parametrize("name,kwargs,options", OPTIONS, ids=[o[0] for o in OPTIONS])
@pytest.mark.parametrize("path", FILES)
def test_fixture_fit_is_ivfit(path, name, kwargs, options):
    file = str(SOURCE / path)
    status, document = run(IVFIT, [file, "--format", "json", "--decimal-separator", "."] + options)
    assert status == 0
    result = solarcell.fit(solarcell.read(file), **kwargs)
    assert exact(result.to_dict()) == exact(document)


GENERATED = ["silicon", "thin film", "organic", "no shunt", "no series resistance", "micro cell", "dark-ish",
             "quoted decimal commas", "density per cm2", "two sweeps", "overflow code"]


@pytest.mark.parametrize("cell", GENERATED)
def test_generated_fit_is_ivfit(generated, cell):
    """The area given to read() or to fit() is the same --area to ivfit (as
    texts: a number is given as its shortest text, 1.0 as "1", not "1.0")."""
    path, area = generated[cell]
    status, document = run(IVFIT, [path, "--area", area, "--format", "json", "--decimal-separator", "."])
    assert status == 0
    assert exact(solarcell.fit(solarcell.read(path, area=area)).to_dict()) == exact(document)
    assert exact(solarcell.fit(solarcell.read(path), area=area).to_dict()) == exact(document)


def test_reading_options_and_separator(generated):
    path, _ = generated["thin film"]
    options = ["--columns", "1,2", "--voltage-unit", "V", "--current-unit", "mA", "--convention", "load",
               "--delimiter", ";", "--decimal-comma", "--area", "0,25", "--hold", "n=1,8"]
    status, document = run(IVFIT, [path, "--format", "json", "--decimal-separator", ","] + options)
    assert status == 0
    curve = solarcell.read(path, columns=(1, 2), voltage_unit="V", current_unit="mA", convention="load",
                           delimiter=";", decimal_comma=True, separator=",")
    result = solarcell.fit(curve, area="0,25", hold={"n": 1.8}, separator=",")
    assert exact(result.to_dict()) == exact(document)
    assert result.parameters["n"].text == "1,8" and result.parameters["n"].held
    assert "," in result.parameters["jph"].text


def test_block_and_bytes(generated):
    """Bytes read as ivfit reads standard input; a block chosen by number."""
    path, area = generated["two sweeps"]
    with open(path, "rb") as f:
        data = f.read()
    status, document = run(IVFIT, [path, "--block", "2", "--area", area, "--format", "json",
                                   "--decimal-separator", "."])
    assert status == 0
    curve = solarcell.read(data, name=path, block=2, area=area)
    assert exact(solarcell.fit(curve).to_dict()) == exact(document)
    assert curve.reading == document["reading"]
    assert curve.blocks == document["reading"]["blocks"] and len(curve.blocks) == 2
    assert solarcell.read(data).name == "-"


def test_curve_and_attributes():
    """The attributes are the document's values under Python's names."""
    file = str(SOURCE / "docs/example-iv.csv")
    _, document = run(IVFIT, [file, "--format", "json", "--decimal-separator", "."])
    curve = solarcell.read(file)
    assert solarcell.read(SOURCE / "docs/example-iv.csv").reading == curve.reading == document["reading"]
    assert len(curve) == document["pointCount"] == 26
    # The file's mA and generator convention become A and the load convention.
    assert curve.reading["convention"] == "generator" and curve.reading["currentUnit"] == "mA"
    assert curve.current[0] == -0.0320776 and curve.voltage[0] == -0.1
    result = solarcell.fit(curve)
    assert result.reading == document["reading"]
    assert exact(result.rmse) == exact(document["rmse"])
    assert np.array_equal(result.residuals, np.array(document["residuals"]))
    assert np.array_equal(result.fitted_current, np.array(document["fittedCurrents"]))
    # The residuals are measured − fitted in file order, as the document says.
    assert np.array_equal(result.residuals, curve.current - result.fitted_current)
    rs = result.parameters["rs"]
    assert rs.text == document["parameters"]["SeriesResistance"]["text"]
    assert rs.interval95 == tuple(document["parameters"]["SeriesResistance"]["interval95"])
    assert result.parameters["temperature"].held and not rs.held
    matrix = document["correlations"]["matrix"]
    assert result.correlations.shape == (5, 5) and result.correlations[0][0] == matrix[0][0] == 1
    assert result.figures["open_circuit_voltage"] == document["figures"]["OpenCircuitVoltage"]
    assert result.measured["short_circuit_current"] == document["measured"]["ShortCircuitCurrent"]


def test_arrays_fit_like_the_file():
    """fit(voltage, current) of a file's points is the file's fit, without its reading."""
    file = str(SOURCE / "tests/web/fixtures/cell.csv")
    _, document = run(IVFIT, [file, "--area", "1", "--format", "json", "--decimal-separator", "."])
    curve = solarcell.read(file, area=1)
    result = solarcell.fit(list(curve.voltage), curve.current, area=1)
    del document["reading"]
    assert exact(result.to_dict()) == exact(document)
    assert result.reading is None


# The fit's own options on the curves they are for: (case, generated cell,
# fit() keywords, ivfit's options). Each is also given to read() where it is
# a reading option (sigma_column, voltage_range): the same document.
FIT_OPTIONS = [
    ("dark, its default objective", "dark", {}, []),
    ("dark on the logarithm, floor", "dark", {"objective": "log", "current_floor": 1e-13},
     ["--objective", "log", "--current-floor", "1e-13"]),
    ("dark on the current", "dark", {"objective": "current"}, ["--objective", "current"]),
    ("dark, profile intervals", "dark", {"current_floor": "1e-13", "intervals": "profile"},
     ["--current-floor", "1e-13", "--intervals", "profile"]),
    ("relative, floor as text", "silicon", {"objective": "relative", "current_floor": "1e-6"},
     ["--objective", "relative", "--current-floor", "1e-6"]),
    ("window", "windowed", {"voltage_range": (0, 0.6)}, ["--voltage-range", "0:0.6"]),
    ("window open below", "windowed", {"voltage_range": (None, 0.5)}, ["--voltage-range", ":0.5"]),
    ("window as ivfit's text", "windowed", {"voltage_range": "0.1:"}, ["--voltage-range", "0.1:"]),
    ("window, decimal comma", "windowed", {"voltage_range": (0, "0,6"), "separator": ","},
     ["--voltage-range", "0:0,6", "--decimal-separator", ","]),
    ("sigma column", "weighted", {"sigma_column": 3}, ["--sigma-column", "3"]),
    ("sigma column, profile, relative", "weighted",
     {"sigma_column": 3, "intervals": "profile", "objective": "relative"},
     ["--sigma-column", "3", "--intervals", "profile", "--objective", "relative"]),
    ("profile intervals", "silicon", {"intervals": "profile"}, ["--intervals", "profile"]),
    ("profile, no shunt", "no shunt", {"intervals": "profile", "hold": {"rs": 1}},
     ["--intervals", "profile", "--hold", "rs=1"]),
    ("light and temperature", "thin film", {"irradiance": 50, "temperature": 305},
     ["--irradiance", "50", "--temperature", "305"]),
]
READING_KEYWORDS = ("sigma_column", "voltage_range")


@pytest.mark.parametrize("name,cell,kwargs,options", FIT_OPTIONS, ids=[o[0] for o in FIT_OPTIONS])
def test_fit_options_are_ivfits(generated, name, cell, kwargs, options):
    path, area = generated[cell]
    separator = kwargs.get("separator", ".")
    area = area.replace(".", separator)
    given = options if "--decimal-separator" in options else options + ["--decimal-separator", "."]
    status, document = run(IVFIT, [path, "--area", area, "--format", "json"] + given)
    assert status == 0
    result = solarcell.fit(solarcell.read(path, area=area, separator=separator), **kwargs)
    assert exact(result.to_dict()) == exact(document)
    # The reading options given to read() instead: the same run.
    reading = {k: v for k, v in kwargs.items() if k in READING_KEYWORDS}
    if reading:
        curve = solarcell.read(path, area=area, separator=separator, **reading)
        rest = {k: v for k, v in kwargs.items() if k not in READING_KEYWORDS}
        assert exact(solarcell.fit(curve, **rest).to_dict()) == exact(document)
        assert curve.reading["sigmaColumn"] == document["reading"]["sigmaColumn"]
        assert curve.reading["voltageRange"] == document["reading"]["voltageRange"]
    # The attributes are the document's.
    assert (result.objective, result.weighted, result.intervals) == (
        document["objective"], document["weighted"], document["intervals"])
    assert exact([result.cost, result.current_floor, result.irradiance]) == exact(
        [document["cost"], document["currentFloor"], document["irradiance"]])
    assert result.left_out == document["reading"]["leftOut"]
    for name, parameter in result.parameters.items():
        expected = document["parameters"][solarcell._PARAMETER_KEYS[solarcell._FIELDS.index(name)]]
        assert parameter.interval95 == (None if expected["interval95"] is None else tuple(expected["interval95"]))
        assert parameter.rounded == expected["rounded"]


def test_dark_curve_on_the_logarithm(generated):
    """A dark curve is fitted on the logarithm by default, with the note; the
    points below the floor are left out, and said so."""
    path, area = generated["dark"]
    curve = solarcell.read(path, area=area)
    assert curve.reading["dark"]
    result = solarcell.fit(curve, current_floor=1e-9)
    assert result.objective == "log" and "objective-log-dark" in result.notes
    assert result.current_floor == 1e-9
    below = [k + 1 for k, i in enumerate(curve.current) if abs(i) < 1e-9]
    assert below and [p["reason"] for p in result.left_out] == ["below-current-floor"] * len(below)
    assert solarcell.fit(curve, objective="current").left_out == []


def test_window_and_sigma_of_a_read_curve(generated):
    """Points outside the window are not in the curve's arrays, and are
    listed; the σ column is read in the current's unit."""
    path, area = generated["windowed"]
    whole = solarcell.read(path, area=area)
    window = solarcell.read(path, area=area, voltage_range=(0, 0.6))
    inside = (whole.voltage >= 0) & (whole.voltage <= 0.6)
    assert np.array_equal(window.voltage, whole.voltage[inside]) and 0 < len(window) < len(whole)
    assert len(window.reading["leftOut"]) == len(whole) - len(window)
    assert {row["reason"] for row in window.reading["leftOut"]} == {"outside-voltage-range"}
    assert window.sigma is None
    path, area = generated["weighted"]
    curve = solarcell.read(path, area=area, sigma_column=3)
    with open(path, encoding="utf-8") as f:
        column = [float(line.split(",")[2]) for line in f.readlines()[1:]]
    assert np.array_equal(curve.sigma, np.array(column))
    assert solarcell.fit(curve).weighted and not solarcell.fit(solarcell.read(path, area=area)).weighted


def test_arrays_with_standard_deviations(generated):
    """fit(voltage, current, sigma=...) of a file's points is the file's weighted fit."""
    path, area = generated["weighted"]
    status, document = run(IVFIT, [path, "--area", area, "--sigma-column", "3", "--intervals", "profile",
                                   "--format", "json", "--decimal-separator", "."])
    assert status == 0
    curve = solarcell.read(path, area=area, sigma_column=3)
    result = solarcell.fit(curve.voltage, curve.current, sigma=list(curve.sigma), area=area, intervals="profile")
    del document["reading"]
    assert exact(result.to_dict()) == exact(document)
    assert result.weighted and result.reading is None
