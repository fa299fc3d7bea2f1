#!/usr/bin/python3
"""Whether the Python package releases the GIL while it fits: the time of
fitting a curve REPEAT times on one thread, then REPEAT times on each of two
threads at once. With the GIL released the two threads take about as long as
the one on a machine with two free cores (goal: less than 1.5 times); held,
twice as long.

Each of ROUNDS rounds times both, one after the other, then the same fits in
two processes at once: they share no GIL, so their ratio is what the machine
gives two of anything at that moment (other processes on the two cores
lengthen two runs' time and not one's). The ratios printed are the medians
of the rounds', with the load average before and after; on a loaded machine
the threads' ratio is to be read against the processes'. Last, the time of the part
of a fit that holds the GIL (the result object made in Python), which bounds
what a free second core can give: the rest runs in C++ without it.

Usage: PYTHONPATH=build/python bench/python_threads.py [CSV] [REPEAT] [ROUNDS]
(or .venv/bin/python after scripts/python.sh; default bench/data/curve26.csv, 20, 7).
On a machine others keep busy, `chrt -f 10` before the interpreter runs it at
real-time priority for its few seconds, so that the two cores are its own."""

import multiprocessing
import os
import pathlib
import statistics
import sys
import threading
import time

import solarcell

path = sys.argv[1] if len(sys.argv) > 1 else str(pathlib.Path(__file__).resolve().parent / "data" / "curve26.csv")
repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 20
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
curve = solarcell.read(path)


def fits():
    for _ in range(repeat):
        solarcell.fit(curve)


def one_thread():
    start = time.perf_counter()
    fits()
    return time.perf_counter() - start


def two_threads():
    threads = [threading.Thread(target=fits) for _ in range(2)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


def process_fits(barrier, times):
    fits()  # warm up
    barrier.wait()
    start = time.perf_counter()
    fits()
    times.put((start, time.perf_counter()))


def two_processes():
    """Wall time of two processes fitting at once, from the first's start to
    the last's end (CLOCK_MONOTONIC: the same clock in every process)."""
    context = multiprocessing.get_context("fork")
    barrier, times = context.Barrier(2), context.Queue()
    workers = [context.Process(target=process_fits, args=(barrier, times)) for _ in range(2)]
    for w in workers:
        w.start()
    spans = [times.get(), times.get()]
    for w in workers:
        w.join()
    return max(end for _, end in spans) - min(start for start, _ in spans)


if __name__ == "__main__":
    load_before = os.getloadavg()[0]
    fits()  # warm up
    ones, twos, processes = [], [], []
    for _ in range(rounds):
        ones.append(one_thread())
        twos.append(two_threads())
        processes.append(two_processes())
    ratios = [two / one for one, two in zip(ones, twos)]
    process_ratios = [p / one for one, p in zip(ones, processes)]
    one, two, ratio = statistics.median(ones), statistics.median(twos), statistics.median(ratios)

    # The part of a fit that holds the GIL: the package's result object, made
    # from ivfit's JSON text in Python (the rest runs in C++ without the GIL).
    document = solarcell.fit(curve)._json
    start = time.perf_counter()
    for _ in range(repeat):
        solarcell.FitResult(document, True)
    held = time.perf_counter() - start

    print(f"{repeat} fits of {path} ({len(curve)} points), {rounds} rounds, {os.cpu_count()} processors, "
          f"load average {load_before:.2f} before, {os.getloadavg()[0]:.2f} after")
    print(f"one thread:  {one:.3f} s ({one / repeat * 1000:.2f} ms a fit; median of the rounds)")
    print(f"two threads: {two:.3f} s for twice as many (median)")
    print(f"two threads' time / one thread's: {ratio:.2f} (median; rounds {min(ratios):.2f} to {max(ratios):.2f}; "
          f"goal < 1.5)")
    print(f"two processes' time / one thread's: {statistics.median(process_ratios):.2f} (median; rounds "
          f"{min(process_ratios):.2f} to {max(process_ratios):.2f}): what the machine gave two runs")
    print(f"with the GIL held: {held / repeat * 1000:.3f} ms a fit (its result object), {held / one * 100:.1f} % of a fit")
