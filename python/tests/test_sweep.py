"""sweep() gives ivsweep's doubles and texts, bit for bit."""

import os
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import solarcell
from conftest import IVSWEEP, exact, run

# Parameter sets: keyword arguments of sweep() and ivsweep's options for the
# same texts.
SETS = [
    ("initial", {}, []),
    ("silicon", {"jph": 38.5, "area": 1, "j0": 1e-13, "rsh": 10, "rs": 0.3, "n": 1.1, "temperature": 298.15},
     ["--jph", "38.5", "--area", "1", "--j0", "1e-13", "--rsh", "10", "--rs", "0.3", "--n", "1.1", "--t", "298.15"]),
    ("thin film texts", {"jph": "25", "j0": "1e-9", "rsh": "2", "rs": "3.5", "n": "1.8"},
     ["--jph", "25", "--j0", "1e-9", "--rsh", "2", "--rs", "3.5", "--n", "1.8"]),
    ("organic", {"jph": 12.0, "area": 0.1, "j0": 1e-7, "rsh": 50, "rs": 40, "n": 2.2},
     ["--jph", "12", "--area", "0.1", "--j0", "1e-7", "--rsh", "50", "--rs", "40", "--n", "2.2"]),
    ("hot", {"temperature": 350.5}, ["--t", "350.5"]),
    ("no light", {"jph": 0}, ["--jph", "0"]),
    ("open circuit beyond 1 V", {"j0": 1e-20, "n": 1.3}, ["--j0", "1e-20", "--n", "1.3"]),
    # 169809 math-error reports, counted as ivsweep counts them.
    ("overflowing exponentials", {"rs": 5000}, ["--rs", "5000"]),
    ("a float with 17 digits", {"jph": 0.1 + 0.2}, ["--jph", "0.30000000000000004"]),
]


def assert_same_sweep(result, document):
    assert exact(result.to_dict()) == exact(document)
    points = np.array(document["points"], dtype=float).reshape(-1, 2)
    assert np.array_equal(result.voltage.view(np.uint64), points[:, 0].copy().view(np.uint64))
    assert np.array_equal(result.current.view(np.uint64), points[:, 1].copy().view(np.uint64))
    assert result.evaluations == document["evaluations"]
    assert result.math_errors == document["mathErrors"]
    for name, key in (("open_circuit_voltage", "OpenCircuitVoltage"), ("fill_factor", "FillFactor"),
                      ("efficiency", "Efficiency")):
        assert exact(getattr(result, name)) == exact(document["figures"][key])
        assert result.texts[name] == document["texts"][key]


@pytest.mark.parametrize("name,kwargs,options", SETS, ids=[s[0] for s in SETS])
def test_sweep_is_ivsweep(name, kwargs, options):
    status, document = run(IVSWEEP, options + ["--format", "json", "--decimal-separator", "."])
    assert status == 0
    assert_same_sweep(solarcell.sweep(**kwargs), document)


def test_separator_and_literal_scan():
    status, document = run(IVSWEEP, ["--area", "0,25", "--rs", "1,5", "--literal", "--format", "json",
                                     "--decimal-separator", ","])
    assert status == 0
    result = solarcell.sweep(area="0,25", rs=1.5, literal=True, separator=",")
    assert_same_sweep(result, document)
    assert "," in result.texts["open_circuit_voltage"]


# A run ended by an error: its class, its message in either language and the
# points made before it, as ivsweep's JSON error object gives them.
ERRORS = [
    ({"temperature": 0}, ["--t", "0"], solarcell.ZeroDivideError),
    ({"rsh": "0"}, ["--rsh", "0"], solarcell.ZeroDivideError),
    ({"j0": "abc"}, ["--j0", "abc"], solarcell.ConvertError),
    ({"area": "1e400", "j0": "abc"}, ["--area", "1e400", "--j0", "abc"], solarcell.MathOverflowError),
    ({"jph": 0.02, "rs": 1000}, ["--jph", "0.02", "--rs", "1000"], solarcell.InvalidOpError),
]


@pytest.mark.parametrize("lang", ["ja", "en"])
@pytest.mark.parametrize("kwargs,options,error", ERRORS, ids=[" ".join(e[1]) for e in ERRORS])
def test_sweep_errors_are_ivsweeps(kwargs, options, error, lang):
    status, document = run(IVSWEEP, options + ["--format", "json", "--decimal-separator", ".", "--lang", lang])
    assert status == 1
    with pytest.raises(error) as caught:
        solarcell.sweep(**kwargs, lang=lang)
    e = caught.value
    assert isinstance(e, solarcell.Error)
    assert e.kind == document["error"]["class"]
    assert e.message == str(e) == document["error"]["message"]
    assert (e.line, e.column) == (None, None)
    points = np.array(document["points"], dtype=float).reshape(-1, 2)
    assert np.array_equal(e.voltage, points[:, 0]) and np.array_equal(e.current, points[:, 1])


@pytest.mark.parametrize("kwargs", [{"lang": "fr"}, {"separator": "1"}, {"separator": ".."}])
def test_bad_usage(kwargs):
    with pytest.raises(solarcell.UsageError) as caught:
        solarcell.sweep(**kwargs)
    assert caught.value.kind == "usage"


def test_not_a_number_type():
    messages = set()
    for lang in ("ja", "en"):
        with pytest.raises(TypeError) as caught:
            solarcell.sweep(jph=[1.0], lang=lang)
        messages.add(str(caught.value))
    assert len(messages) == 2
    with pytest.raises(TypeError):
        solarcell.sweep(rs=True)


CHILD = textwrap.dedent("""
    import sys, solarcell
    print("sweeping", flush=True)
    try:
        solarcell.sweep(area=100000, literal=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(3)
    print("finished", flush=True)
""")


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT")
def test_ctrl_c_ends_a_long_sweep():
    """The step-by-step scan of a very large cell runs for an hour; SIGINT
    ends it with KeyboardInterrupt (were it not looked for while C++ runs,
    the child would outlive the timeout)."""
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True, env=dict(os.environ))
    assert child.stdout.readline() == "sweeping\n"
    threading.Event().wait(0.5)  # into the sweep
    child.send_signal(signal.SIGINT)
    try:
        out, _ = child.communicate(timeout=60)
    finally:
        if child.poll() is None:  # not ended: no hour-long child left behind
            child.kill()
            child.wait()
    assert (child.returncode, out) == (3, "interrupted\n")
