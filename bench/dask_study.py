#!/usr/bin/python3
"""A large study on Dask against ivfit: N generated cell curves of 100 points
(the model's sweeps with deterministic noise, as the package's Dask test makes
them) fitted by a dask.bag on a LocalCluster of two worker processes, and by
`ivfit --jobs 2` on the same folder. Prints both times, their ratio, and
whether the two tables are the same (they must be, cell for cell).

Usage: PYTHONPATH=build/python bench/dask_study.py [N] [PARTITION] [IVFIT]
(or .venv/bin/python after scripts/python.sh; default 10000 curves,
partitions of 200 files, build/cli/ivfit). The curves are written to a
temporary folder first (not timed); ivfit runs first, then fit_files(jobs=2) in
this process, then the bag on the cluster, started before its clock starts,
as a study's is."""

import pathlib
import subprocess
import sys
import tempfile
import time

import pandas as pd
from dask import bag
from dask.distributed import Client, LocalCluster

import solarcell

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "tests"))
from conftest import assert_table_is_csv, study_files  # noqa: E402  the tests' generator and comparison

count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
partition = int(sys.argv[2]) if len(sys.argv) > 2 else 200
ivfit = sys.argv[3] if len(sys.argv) > 3 else str(ROOT / "build" / "cli" / "ivfit")


def fit_part(paths):
    return [solarcell.fit_files(paths, jobs=1, lang="en")]


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        study_files(folder, count)
        start = time.perf_counter()
        done = subprocess.run([ivfit, folder, "--jobs", "2", "--lang", "en"], capture_output=True, check=False,
                              env={"LC_ALL": "C.UTF-8"})
        by_ivfit = time.perf_counter() - start

        start = time.perf_counter()
        in_process = solarcell.fit_files(folder, jobs=2, lang="en")
        by_fit_files = time.perf_counter() - start

        with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
                Client(cluster):
            start = time.perf_counter()
            files = solarcell.curve_files([folder])
            parts = bag.from_sequence(files, partition_size=partition).map_partitions(fit_part)
            table = pd.concat(parts.compute(), ignore_index=True)
            on_dask = time.perf_counter() - start
        assert_table_is_csv(table, done.stdout)
        pd.testing.assert_frame_equal(in_process, table)

    print(f"{count} curves of 100 points, partitions of {partition} files")
    print(f"dask.bag on LocalCluster(n_workers=2): {on_dask:.2f} s ({count / on_dask:.0f} curves/s)")
    print(f"ivfit --jobs 2:                        {by_ivfit:.2f} s ({count / by_ivfit:.0f} curves/s)")
    print(f"fit_files(jobs=2) in one process:      {by_fit_files:.2f} s ({count / by_fit_files:.0f} curves/s)")
    print(f"ratio Dask / ivfit: {on_dask / by_ivfit:.2f}")
    print(f"failed curves: {(table['status'] != 'ok').sum()}; the table is ivfit's, cell for cell")
