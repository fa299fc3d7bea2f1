"""What the package's tests share: the command-line programs of the same
build, whose output the package must give, and measured files to read."""

import importlib.util
import json
import os
import pathlib
import random
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("SOLARCELL_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
BUILD = SOURCE / "build"
IVSWEEP = os.environ.get("IVSWEEP", str(BUILD / "cli" / "ivsweep"))
IVFIT = os.environ.get("IVFIT", str(BUILD / "cli" / "ivfit"))


def run(program, args):
    """(exit status, parsed JSON of stdout) of ivsweep or ivfit."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run([program, *args], capture_output=True, env=env, check=False)
    return done.returncode, json.loads(done.stdout.decode("utf-8"))


def exact(document):
    """A JSON document as text that tells every double apart (-0.0 from 0.0):
    documents compare exactly through it."""
    return json.dumps(document, sort_keys=True, ensure_ascii=False)


def _compare_targets():
    found = importlib.util.spec_from_file_location("compare_targets", SOURCE / "scripts" / "compare-targets.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# The fixtures of the repository that are single measured curves.
FILES = [
    "docs/example-iv.csv",
    "bench/data/curve26.csv",
    "tests/web/fixtures/cell.csv",
    "tests/web/fixtures/cell-comma.txt",
    "tests/web/fixtures/cell-ma.tsv",
    "tests/web/fixtures/large-cell.csv",
]


@pytest.fixture(scope="session")
def generated(tmp_path_factory):
    """Measured files of the cells the cross-target comparison fits (silicon,
    thin film, organic, no shunt, densities, two sweeps, an overflow code, ...),
    written the ways people write them: {name: (path, area text)}."""
    targets = _compare_targets()
    folder = tmp_path_factory.mktemp("curves")
    rng = random.Random(20261215)
    files = {}
    for cell in targets.FIT_CELLS:
        path = folder / (cell[0].replace(" ", "-") + ".txt")
        path.write_text(targets.fit_curve(cell, rng), encoding="utf-8")
        files[cell[0]] = (str(path), repr(cell[2]))
    return files


def batch_csv(args):
    """The CSV table of ivfit's batch (--format csv) with these arguments."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run([IVFIT, "--format", "csv", *args], capture_output=True, env=env, check=False)
    assert done.returncode in (0, 1), done.stderr.decode("utf-8")
    return done.stdout


def assert_table_is_csv(table, csv):
    """A fit_files() DataFrame holds exactly the cells of ivfit's CSV: texts
    equal, numbers the same doubles (bit for bit: -0.0 is not 0.0), whole
    numbers equal, an empty cell no value."""
    import io

    import pandas as pd

    raw = pd.read_csv(io.BytesIO(csv), dtype=str, keep_default_na=False)
    assert list(table.columns) == list(raw.columns)
    assert len(table) == len(raw)
    for column in raw.columns:
        kind = table[column].dtype
        for k, text in enumerate(raw[column]):
            value = table[column].iloc[k]
            where = f"row {k}, {column}: {text!r} against {value!r}"
            if text == "":
                assert pd.isna(value), where
            elif kind == "float64":
                assert float(value).hex() == float(text).hex(), where
            elif kind == "Int64":
                assert int(value) == int(text), where
            else:
                assert value == text, where


def study_files(folder, count, seed=20261218, points=100):
    """count measured files of cells that differ as a lab's do, from the
    model's own sweep with deterministic noise: points evenly from -0.2 V to
    a little past open circuit, the current noisy by 0.2 % and 10 µA.
    Written as cell0000.csv, ... in folder; gives their paths in order."""
    import solarcell

    rng = random.Random(seed)
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for k in range(count):
        curve = solarcell.sweep(jph=round(rng.uniform(25, 40), 2), area=1, j0=f"{rng.uniform(1, 9):.2f}e-{rng.randint(10, 12)}",
                                rsh=round(rng.uniform(0.2, 5), 3), rs=round(rng.uniform(0.2, 3), 3),
                                n=round(rng.uniform(1.1, 1.8), 3), temperature=300)
        end = len(curve.voltage) - 1
        if curve.open_circuit_voltage is not None:
            end = min(end, int((curve.open_circuit_voltage + 0.25) * 1000))
        rows = []
        for j in range(points):
            index = round(j * end / (points - 1))
            current = float(curve.current[index])
            rows.append(f"{curve.voltage[index]:.4f},{current * (1 + rng.gauss(0, 0.002)) + rng.gauss(0, 1e-5):.6e}\n")
        path = folder / f"cell{k:04d}.csv"
        path.write_text("Voltage (V),Current (A)\n" + "".join(rows), encoding="utf-8")
        paths.append(str(path))
    return paths
