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
    spec = importlib.util.spec_from_file_location("compare_targets", SOURCE / "scripts" / "compare-targets.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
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
