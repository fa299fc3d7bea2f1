"""Errors: one class per C++ error class, with ivfit's kind and message in the
call's language, and the line and column of a file's fault."""

import os
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import solarcell
from conftest import IVFIT, SOURCE, exact, run

BAD = str(SOURCE / "tests/web/fixtures/bad.csv")
EXAMPLE = str(SOURCE / "docs/example-iv.csv")

# (read() keywords, ivfit's options, error class, line, column) for a file
# given by path; ivfit's JSON error object must name the same kind and say
# the same message.
FILE_ERRORS = [
    ("not a number", BAD, {}, [], solarcell.ReadError, 4, 2),
    ("no such file", str(SOURCE / "no-such-file.csv"), {}, [], solarcell.FileError, None, None),
    ("strict: area assumed", EXAMPLE, {"strict": True}, ["--strict"], solarcell.AssumptionError, None, None),
    ("column beyond the data", EXAMPLE, {"columns": (1, 3)}, ["--columns", "1,3"], solarcell.ReadError, None, 3),
    ("block beyond the file", EXAMPLE, {"block": 2}, ["--block", "2"], solarcell.ReadError, None, None),
]


@pytest.mark.parametrize("lang", ["ja", "en"])
@pytest.mark.parametrize("name,path,kwargs,options,error,line,column", FILE_ERRORS, ids=[e[0] for e in FILE_ERRORS])
def test_read_errors_are_ivfits(name, path, kwargs, options, error, line, column, lang):
    status, document = run(IVFIT, [path, "--format", "json", "--lang", lang] + options)
    assert status == 1
    with pytest.raises(error) as caught:
        solarcell.read(path, lang=lang, **kwargs)
    e = caught.value
    assert (e.kind, e.message) == (document["error"]["class"], document["error"]["message"])
    assert (e.line, e.column) == (line, column)


def test_line_and_column_of_bytes():
    data = b"voltage (V),current (A)\n" + b"".join(b"0.%d,-0.01\n" % k for k in range(7)) + b"0.7,1e-2x\n"
    with pytest.raises(solarcell.ReadError) as caught:
        solarcell.read(data, lang="en")
    e = caught.value
    assert (e.kind, e.line, e.column) == ("EMeasuredCurveError", 9, 2)
    assert e.message.startswith("-, line 9, column 2")
    assert isinstance(e, ValueError)


def test_language_of_messages():
    messages = {}
    for lang in ("ja", "en"):
        with pytest.raises(solarcell.ReadError) as caught:
            solarcell.read(BAD, lang=lang)
        messages[lang] = caught.value.message
    assert messages["en"].endswith("not a number: 'abc'")
    assert messages["ja"] != messages["en"] and "abc" in messages["ja"]


@pytest.mark.parametrize("kwargs", [
    {"voltage_unit": "parsec"},
    {"convention": "sideways"},
    {"delimiter": "|"},
    {"columns": (2, 2)},
    {"block": 0},
    {"area": "abc"},
    {"area": -1},
])
def test_read_options_ivfit_refuses(kwargs):
    with pytest.raises(solarcell.UsageError) as caught:
        solarcell.read(EXAMPLE, lang="en", **kwargs)
    assert caught.value.kind == "usage" and caught.value.message


@pytest.mark.parametrize("kwargs", [
    {"hold": {"n": "abc"}},
    {"hold": {"area": 1}},  # never fitted
    {"hold": {"jph": 1, "Jph": 2}},  # twice
    {"hold": {"x": 1}},
    {"hold": {"n": 1000}},  # outside the search range
    {"temperature": 0},
])
def test_fit_inputs_ivfit_refuses(kwargs):
    curve = solarcell.read(EXAMPLE)
    with pytest.raises(solarcell.UsageError):
        solarcell.fit(curve, **kwargs)


@pytest.mark.parametrize("voltage,current", [
    ([0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [-1e-2, -1e-2, -1e-2, np.nan, -9e-3, -5e-3, 1e-3]),
    ([0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [-1e-2, -1e-2]),
    ([0.0, 0.1, 0.2], [-1e-2, -1e-2, 1e-3]),
    ([0.3] * 8, [-1e-2] * 8),
])
def test_points_the_fit_cannot_take(voltage, current):
    for lang in ("ja", "en"):
        with pytest.raises(solarcell.FitError) as caught:
            solarcell.fit(voltage, current, lang=lang)
        assert caught.value.kind == "EFitError" and caught.value.message


def test_what_fit_takes():
    curve = solarcell.read(EXAMPLE)
    for lang in ("ja", "en"):
        with pytest.raises(TypeError):
            solarcell.fit(curve, curve.current, lang=lang)
        with pytest.raises(TypeError):
            solarcell.fit(curve.voltage, lang=lang)
    with pytest.raises(ValueError):
        solarcell.fit(np.ones((7, 2)), np.ones((7, 2)))


def test_every_kind_has_its_class():
    for kind, cls in solarcell._ERRORS.items():
        assert issubclass(cls, solarcell.Error)
    assert len(set(solarcell._ERRORS.values())) == len(solarcell._ERRORS)


def test_parallel_fits_give_the_sequential_results():
    """The GIL is released while C++ fits: threads fitting at once disturb
    nothing (each run's state is its own)."""
    files = [str(SOURCE / p) for p in ("docs/example-iv.csv", "tests/web/fixtures/cell.csv",
                                       "tests/web/fixtures/large-cell.csv", "bench/data/curve26.csv")]
    # Rs held at 5000 Ω: the sweeps of the fitted cells make math-error
    # reports, which each call counts for itself.
    def fitted(f):
        return solarcell.fit(solarcell.read(f), hold={"Rs": 5000}).to_dict()

    alone = [fitted(f) for f in files]
    assert all(d["mathErrors"] > 0 for d in alone)
    alone = [exact(d) for d in alone]
    together = [None] * len(files)

    def work(k):
        together[k] = exact(fitted(files[k]))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(files))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


CHILD = textwrap.dedent("""
    import sys, numpy as np, solarcell
    voltage = np.linspace(-0.1, 0.7, 1000000)
    current = -0.01 + 1e-12 * np.expm1(voltage / 0.0259)
    print("fitting", flush=True)
    try:
        solarcell.fit(voltage, current)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(3)
    print("finished", flush=True)
""")


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT")
def test_ctrl_c_ends_a_long_fit():
    """A fit of a million points takes several seconds; SIGINT ends it with KeyboardInterrupt."""
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True,
                             env=dict(os.environ))
    assert child.stdout.readline() == "fitting\n"
    threading.Event().wait(1.0)  # into the fit
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=120)
    assert (child.returncode, out) == (3, "interrupted\n")


# The fit's options ivfit refuses as bad usage: (fit() keywords, ivfit's
# options); the message is the one ivfit writes, in either language.
FIT_OPTION_ERRORS = [
    ({"objective": "median"}, ["--objective", "median"]),
    ({"intervals": "bootstrap"}, ["--intervals", "bootstrap"]),
    ({"current_floor": 0}, ["--current-floor", "0"]),
    ({"current_floor": "abc"}, ["--current-floor", "abc"]),
    ({"voltage_range": (0.6, 0)}, ["--voltage-range", "0.6:0"]),
    ({"voltage_range": (0, 0.3, 0.6)}, ["--voltage-range", "0:0.3:0.6"]),
    ({"voltage_range": "0.6"}, ["--voltage-range", "0.6"]),
    ({"voltage_range": (None, float("inf"))}, ["--voltage-range", ":inf"]),
    ({"sigma_column": 0}, ["--sigma-column", "0"]),
    ({"sigma_column": "third"}, ["--sigma-column", "third"]),
    ({"irradiance": -1}, ["--irradiance", "-1"]),
]


def usage_message(options, lang):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run([IVFIT, EXAMPLE, "--lang", lang] + options, capture_output=True, env=env, check=False)
    assert done.returncode == 2
    first = done.stderr.decode("utf-8").splitlines()[0]
    assert first.startswith("ivfit: ")
    return first[len("ivfit: "):]


@pytest.mark.parametrize("lang", ["ja", "en"])
@pytest.mark.parametrize("kwargs,options", FIT_OPTION_ERRORS, ids=[" ".join(o[1]) for o in FIT_OPTION_ERRORS])
def test_fit_options_ivfit_refuses(kwargs, options, lang):
    message = usage_message(options, lang)
    curve = solarcell.read(EXAMPLE)
    for call in (lambda: solarcell.fit(curve, lang=lang, **kwargs),
                 lambda: solarcell.fit_files([EXAMPLE], lang=lang, **kwargs)):
        with pytest.raises(solarcell.UsageError) as caught:
            call()
        assert (caught.value.kind, caught.value.message) == ("usage", message)


def test_options_of_files_and_of_arrays():
    """A fit of arrays has no file to take a σ column or a voltage window
    from (it takes σ as an array); a curve's σ comes from its file."""
    curve = solarcell.read(EXAMPLE)
    messages = set()
    for lang in ("ja", "en"):
        for kwargs in ({"sigma_column": 3}, {"voltage_range": (0, 0.5)}):
            with pytest.raises(solarcell.UsageError) as caught:
                solarcell.fit(curve.voltage, curve.current, lang=lang, **kwargs)
            assert caught.value.kind == "usage"
            messages.add(caught.value.message)
        with pytest.raises(solarcell.UsageError) as caught:
            solarcell.fit(curve, sigma=np.ones(len(curve)), lang=lang)
        messages.add(caught.value.message)
    assert len(messages) == 4


@pytest.mark.parametrize("sigma", [[1e-4] * 25, [1e-4] * 25 + [0.0], [1e-4] * 25 + [np.nan], [1e-4] * 25 + [-1e-4]],
                         ids=["one short", "zero", "NaN", "negative"])
def test_standard_deviations_the_fit_cannot_take(sigma):
    curve = solarcell.read(EXAMPLE)
    assert len(curve) == 26
    with pytest.raises(solarcell.FitError) as caught:
        solarcell.fit(curve.voltage, curve.current, sigma=sigma, lang="en")
    assert caught.value.kind == "EFitError" and caught.value.message


def test_sigma_column_not_above_zero_names_its_line(tmp_path):
    path = tmp_path / "sigma.csv"
    rows = [f"{0.05 * k:.2f},{-0.03 + 1e-9 * 2.7 ** (0.05 * k / 0.0259):.6e},{0 if k == 6 else 1e-5}\n"
            for k in range(14)]
    path.write_text("Voltage (V),Current (A),sigma (A)\n" + "".join(rows), encoding="utf-8")
    status, document = run(IVFIT, [str(path), "--sigma-column", "3", "--format", "json", "--lang", "en"])
    assert status == 1
    with pytest.raises(solarcell.ReadError) as caught:
        solarcell.read(path, sigma_column=3, lang="en")
    e = caught.value
    assert (e.kind, e.message) == (document["error"]["class"], document["error"]["message"])
    assert (e.line, e.column) == (8, 3)
