#!/usr/bin/python3
"""Whether the Python package releases the GIL while it fits: the time of
fitting a curve REPEAT times on one thread, then REPEAT times on each of two
threads at once. With the GIL released the two threads take about as long as
the one on a machine with two free cores (goal: less than 1.5 times); held,
twice as long.

Usage: PYTHONPATH=build/python bench/python_threads.py [CSV] [REPEAT]
(or .venv/bin/python after scripts/python.sh; default bench/data/curve26.csv, 20)."""

import pathlib
import sys
import threading
import time

import solarcell

path = sys.argv[1] if len(sys.argv) > 1 else str(pathlib.Path(__file__).resolve().parent / "data" / "curve26.csv")
repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 20
curve = solarcell.read(path)


def fits():
    for _ in range(repeat):
        solarcell.fit(curve)


fits()  # warm up
start = time.perf_counter()
fits()
one = time.perf_counter() - start

threads = [threading.Thread(target=fits) for _ in range(2)]
start = time.perf_counter()
for t in threads:
    t.start()
for t in threads:
    t.join()
two = time.perf_counter() - start

print(f"{repeat} fits of {path} ({len(curve)} points)")
print(f"one thread:  {one:.3f} s ({one / repeat * 1000:.1f} ms a fit)")
print(f"two threads: {two:.3f} s for twice as many: {two / one:.2f} times one thread's time (goal < 1.5)")
