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
