"""fit_files() is ivfit's batch table, cell for cell; fit_file_rows() and
curve_files() its pieces."""

import os
import signal
import subprocess
import sys
import textwrap
import threading

import pandas as pd
import pytest

import solarcell
from conftest import SOURCE, assert_table_is_csv, batch_csv, study_files

FOLDER = str(SOURCE / "tests" / "cli" / "batch")

# Options of a batch: keyword arguments of fit_files() and ivfit's options.
OPTIONS = [
    ("defaults", {}, []),
    ("recursive, English", {"recursive": True, "lang": "en"}, ["--recursive", "--lang", "en"]),
    ("held texts", {"hold": {"rs": 0, "rsh": "1e300"}, "recursive": True},
     ["--hold", "rs=0", "--hold", "rsh=1e300", "--recursive"]),
    ("area, temperature, light", {"area": 0.25, "temperature": "310", "irradiance": 50},
     ["--area", "0.25", "--temperature", "310", "--irradiance", "50"]),
    ("strict", {"strict": True, "recursive": True}, ["--strict", "--recursive"]),
    ("decimal comma texts", {"area": "0,5", "separator": ","}, ["--area", "0,5", "--decimal-separator", ","]),
]


@pytest.mark.parametrize("jobs", [1, 2])
@pytest.mark.parametrize("name,kwargs,options", OPTIONS, ids=[o[0] for o in OPTIONS])
def test_fit_files_is_ivfit_batch(name, kwargs, options, jobs):
    csv = batch_csv([FOLDER, "--jobs", "2"] + options)
    assert_table_is_csv(solarcell.fit_files(FOLDER, jobs=jobs, **kwargs), csv)


# The fit's own options on the curves they are for, among others they do
# not suit: (case, generated cells, fit_files() keywords, ivfit's options).
FIT_OPTIONS = [
    ("dark among lit, default objectives", ["dark", "silicon", "dark-ish"], {}, []),
    ("dark on the logarithm, floor", ["dark", "silicon"], {"objective": "log", "current_floor": 1e-13},
     ["--objective", "log", "--current-floor", "1e-13"]),
    ("dark on the current", ["dark"], {"objective": "current"}, ["--objective", "current"]),
    ("relative", ["silicon", "organic"], {"objective": "relative", "current_floor": "1e-6"},
     ["--objective", "relative", "--current-floor", "1e-6"]),
    ("window", ["windowed", "two sweeps", "silicon"], {"voltage_range": (0, 0.6)}, ["--voltage-range", "0:0.6"]),
    ("window, decimal comma", ["windowed"], {"voltage_range": (None, "0,5"), "separator": ","},
     ["--voltage-range", ":0,5", "--decimal-separator", ","]),
    # A file without a third column is an error row.
    ("sigma column", ["weighted", "silicon"], {"sigma_column": 3}, ["--sigma-column", "3"]),
    ("profile intervals", ["silicon", "no shunt", "thin film", "weighted"], {"intervals": "profile"},
     ["--intervals", "profile"]),
]


@pytest.mark.parametrize("name,cells,kwargs,options", FIT_OPTIONS, ids=[o[0] for o in FIT_OPTIONS])
def test_fit_options_are_ivfit_batch(generated, name, cells, kwargs, options):
    paths = [generated[cell][0] for cell in cells]
    csv = batch_csv(paths + ["--batch", "--jobs", "2", "--lang", "en"] + options)
    assert_table_is_csv(solarcell.fit_files(paths, jobs=2, lang="en", **kwargs), csv)
    # One file's rows are its lines of the table.
    lines = csv.split(b"\n")
    assert_table_is_csv(solarcell.fit_file_rows(paths[0], lang="en", **kwargs),
                        b"\n".join([lines[0]] + [line for line in lines if line.startswith(paths[0].encode())])
                        + b"\n")


def test_columns_keep_their_kind():
    """Field texts stay texts ("1e300" is no float), numbers are doubles."""
    table = solarcell.fit_files([FOLDER], hold={"rsh": "1e300"}, recursive=True, lang="en")
    assert list(table["Rsh_kOhm"][table["status"] == "ok"].unique()) == ["1e300"]
    assert table["Voc_V"].dtype == "float64" and table["block"].dtype == "Int64"
    # The file no block of which can be read is one row without a block.
    assert table["block"].isna().sum() == 1
    assert set(table["status"]) == {"ok", "error"}


def test_conditions_per_file(tmp_path):
    conditions = tmp_path / "conditions.csv"
    conditions.write_text(f'file,area_cm2,temperature_K,irradiance_mW_cm2\n"{FOLDER}/fwd-rev.csv",0.25,298.15,\n'
                          f"{FOLDER}/saved.csv,1,300,50\n", encoding="utf-8")
    csv = batch_csv([FOLDER, "--conditions", str(conditions), "--lang", "en"])
    table = solarcell.fit_files(FOLDER, conditions=conditions, lang="en")
    assert_table_is_csv(table, csv)
    assert list(table["area_cm2"][:3]) == [0.25, 0.25, 1.0]
    # One file's rows take its line of the table too.
    assert_table_is_csv(solarcell.fit_file_rows(f"{FOLDER}/saved.csv", conditions=conditions, lang="en"),
                        b"\n".join(csv.split(b"\n")[:1] + [line for line in csv.split(b"\n") if b"saved.csv" in line])
                        + b"\n")


@pytest.mark.parametrize("lang,text", [("en", ", line 1: its header is file,area_cm2"),
                                       ("ja", " の 1 行目: 見出しは file,area_cm2")])
def test_unusable_conditions_are_refused(tmp_path, lang, text):
    conditions = tmp_path / "conditions.csv"
    conditions.write_text("name,area\nx,1\n", encoding="utf-8")
    with pytest.raises(solarcell.UsageError) as raised:
        solarcell.fit_files(FOLDER, conditions=conditions, lang=lang)
    assert raised.value.kind == "usage"
    assert raised.value.message.startswith(str(conditions) + text)


REFUSED = [
    ("no jobs", {"jobs": 0}, "--jobs takes a number of jobs from 1"),
    ("area not a number", {"area": "x"}, "--area x: not a number"),
    ("held outside the search", {"hold": {"n": 0}}, "--hold"),
    ("unknown unit", {"current_unit": "furlong"}, "--current-unit"),
]


@pytest.mark.parametrize("name,kwargs,text", REFUSED, ids=[r[0] for r in REFUSED])
def test_what_ivfit_refuses_is_usage_error(name, kwargs, text):
    """Refused before any file, as ivfit refuses it (exit 2), in both
    fit_files() and fit_file_rows()."""
    calls = [lambda: solarcell.fit_files(FOLDER, lang="en", **kwargs)]
    if "jobs" not in kwargs:
        calls.append(lambda: solarcell.fit_file_rows(f"{FOLDER}/saved.csv", lang="en", **kwargs))
    for call in calls:
        with pytest.raises(solarcell.UsageError) as raised:
            call()
        assert raised.value.kind == "usage" and text in raised.value.message


def test_pieces_make_the_table(tmp_path):
    """curve_files() lists what fit_files() fits; each file's rows, one after
    another, are the whole table; 1 and 2 threads give the same."""
    study_files(tmp_path / "a", 6)
    (tmp_path / "a" / "notes.md").write_text("not a curve\n", encoding="utf-8")
    files = solarcell.curve_files([str(tmp_path), FOLDER], recursive=True)
    assert files == sorted(files[:6]) + files[6:] and len(files) == 10
    whole = solarcell.fit_files([str(tmp_path), FOLDER], jobs=2, recursive=True)
    assert_table_is_csv(whole, batch_csv([str(tmp_path), FOLDER, "--recursive", "--jobs", "2"]))
    pieces = pd.concat([solarcell.fit_file_rows(f) for f in files], ignore_index=True)
    pd.testing.assert_frame_equal(pieces, whole)
    pd.testing.assert_frame_equal(solarcell.fit_files(files, jobs=1), whole)


def test_no_paths_is_an_empty_table():
    table = solarcell.fit_files([])
    assert len(table) == 0 and table.columns[0] == "file"


CHILD = textwrap.dedent("""
    import sys, numpy as np, solarcell
    voltage = np.linspace(-0.1, 0.7, 300000)
    current = -0.01 + 1e-12 * np.expm1(voltage / 0.0259)
    with open(sys.argv[1], "w") as f:
        f.write("Voltage (V),Current (A)\\n" + "".join(f"{v!r},{i!r}\\n" for v, i in zip(voltage, current)))
    print("fitting", flush=True)
    try:
        solarcell.fit_files([sys.argv[1]] * 40, jobs=2)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(3)
    print("finished", flush=True)
""")


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT")
def test_ctrl_c_ends_a_long_batch(tmp_path):
    """Forty large curves on two threads take long; SIGINT ends them with
    KeyboardInterrupt, both threads stopped."""
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(tmp_path / "large.csv")], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    assert child.stdout.readline() == "fitting\n"
    threading.Event().wait(1.0)  # into the batch
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=120)
    assert (child.returncode, out) == (3, "interrupted\n")
