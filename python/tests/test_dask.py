"""The README's Dask recipe: a dask.bag over many files on a local cluster of
two worker processes gives exactly ivfit --jobs 2's table."""

import pandas as pd
import pytest
from dask import bag
from dask.distributed import Client, LocalCluster

import solarcell
from conftest import assert_table_is_csv, batch_csv, study_files


def fit_part(paths):
    """One partition of the bag: its files' rows, one DataFrame."""
    return [solarcell.fit_files(paths, jobs=1, lang="en")]


def study_table(files, partition_size):
    parts = bag.from_sequence(files, partition_size=partition_size).map_partitions(fit_part)
    return pd.concat(parts.compute(), ignore_index=True)


@pytest.fixture(scope="module")
def client():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None)
    with Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def study(tmp_path_factory):
    folder = tmp_path_factory.mktemp("study")
    study_files(folder, 50)
    return str(folder)


@pytest.mark.parametrize("partition_size", [1, 7, 50])
def test_dask_bag_is_ivfit_jobs_2(client, study, partition_size):
    files = solarcell.curve_files([study])
    assert len(files) == 50
    table = study_table(files, partition_size)
    assert_table_is_csv(table, batch_csv([study, "--jobs", "2", "--lang", "en"]))
    # The curves are a study's, not a pile of failures.
    assert (table["status"] == "ok").all()
    assert len(client.scheduler_info()["workers"]) == 2
