#!/usr/bin/python3
"""ivfit over many files: N generated cell curves of 100 points (the Python
tests' generator: the model's sweeps with deterministic noise) fitted by
`ivfit --jobs 1` (the same fits one by one in one process) and by
`ivfit --jobs 2`. Prints both times, the parallel one against half the
serial one (goal: within 1.2x on two cores; 1,000 files within 60 s), and
whether the two tables are the same bytes (they must be).

Usage: PYTHONPATH=build/python bench/batch_study.py [N] [IVFIT]
(default 1000 curves, build/cli/ivfit). The files are written to a
temporary folder first (not timed). Each run is taken three times and the
fastest kept: the machine may be shared."""

import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "tests"))
from conftest import study_files  # noqa: E402  the tests' generator

count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
ivfit = sys.argv[2] if len(sys.argv) > 2 else str(ROOT / "build" / "cli" / "ivfit")


def timed(folder, jobs):
    best, table = None, None
    for _ in range(3):
        start = time.perf_counter()
        done = subprocess.run([ivfit, folder, "--jobs", str(jobs), "--lang", "en"], capture_output=True,
                              check=False, env={"LC_ALL": "C.UTF-8"})
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"ivfit --jobs {jobs} ended with {done.returncode}: {done.stderr.decode()[:500]}")
        best = seconds if best is None else min(best, seconds)
        table = done.stdout
    return best, table


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        study_files(folder, count)
        serial, one = timed(folder, 1)
        parallel, two = timed(folder, 2)
    print(f"{count} files of 100 points, load average {os.getloadavg()[0]:.2f}")
    print(f"ivfit --jobs 1: {serial:.2f} s ({serial / count * 1000:.2f} ms a file)")
    print(f"ivfit --jobs 2: {parallel:.2f} s, {parallel / (serial / 2):.2f}x half the serial time (goal <= 1.2x)")
    print(f"tables the same bytes: {one == two}")
    sys.exit(0 if one == two else 1)
