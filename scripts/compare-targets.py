#!/usr/bin/env python3
"""Runs two ivsweep commands over the same fixed list of parameter sets and
reports every set whose output differs (stdout, stderr or exit status).

    scripts/compare-targets.py REFERENCE CANDIDATE [--sets N] [--jobs J]
    scripts/compare-targets.py --fit REFERENCE CANDIDATE [--sets N]

With --fit the commands are ivfit's, run over a named set of measured
curves: docs/example-iv.csv and curves written here from fixed cells (the
same files on every call), each with several option sets.

REFERENCE and CANDIDATE are commands as one shell word each, e.g.
    build/cli/ivsweep
    "qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64/cli/ivsweep"
    "node build-wasm/cli/ivsweep.js"
Every run gets `--format json` and the set's options. The list is the same on
every call (fixed seed): the initial texts, the tables of the model tests,
faults, undefined figures, math-error floods, endless scans, negative values
and random sets. Exit status 0 when all agree, 1 otherwise.

With --parsed, standard outputs that are JSON are compared as parsed values,
every number as its exact double (and integers as integers), so that two
builds whose JSON differs only in spacing agree; a bare NaN or Infinity is a
difference. Targets are compared without it: their bytes must agree.
"""

import argparse
import concurrent.futures
import json
import math
import os
import pathlib
import random
import shlex
import subprocess
import sys
import tempfile
import time

OPTIONS = ["--jph", "--area", "--j0", "--rsh", "--rs", "--n", "--t"]

# Hand-picked sets: options as typed in the window's fields.
FIXED = [
    [],
    # The sweep tables of the model tests.
    ["--rs", "0"], ["--n", "2"], ["--t", "350"], ["--area", "2"], ["--rs", "1000"],
    ["--j0", "0"], ["--jph", "0.01"], ["--rs", "5000"], ["--area", "1e4"],
    ["--rs", "0", "--t", "1", "--j0", "1e-320"], ["--jph", "1e15", "--area", "2"],
    # Faults: division by zero, overflow, invalid operations, bad texts.
    ["--n", "0"], ["--t", "0"], ["--rsh", "0"], ["--n", "1e-310"], ["--jph", "0.02", "--rs", "1000"],
    ["--area", "0"], ["--area", "1e308"], ["--jph", "1e400"], ["--j0", "1e5000"], ["--rsh", "1e306"],
    ["--jph", "abc"], ["--t", "1,5"], ["--n", "1e-4999"], ["--rsh", "1e-320"], ["--j0", "1e308", "--area", "10"],
    # Undefined figures: no point with a negative current.
    ["--jph", "0"], ["--jph", "-10"], ["--jph", "-0"], ["--jph", "0.000001"],
    # Math-error floods.
    ["--jph", "1e5"], ["--jph", "1e4"], ["--area", "1e3"], ["--rs", "2000"], ["--rs", "1e4", "--jph", "100"],
    ["--j0", "1", "--jph", "1e3"], ["--t", "10"], ["--t", "1", "--rs", "0"],
    # Endless scans, and scans a negative value makes long.
    ["--rs", "-1", "--t", "1"], ["--t", "-1"], ["--n", "-0.001"], ["--rsh", "-1e-3"],
    ["--j0", "-1e-13", "--rsh", "-1e-3"], ["--n", "-1"], ["--t", "-300"], ["--rsh", "-50"],
    ["--rs", "-10"], ["--j0", "-1e-13"], ["--area", "-0.5"], ["--rsh", "-1e6"],
    # Extreme but finite texts.
    ["--jph", "1e-300"], ["--area", "1e-300"], ["--j0", "1e-4940"], ["--t", "1e300"], ["--n", "1e300"],
    ["--rsh", "1e300"], ["--rs", "1e-300"], ["--jph", "123456789012345678901"], ["--t", "0.0000001"],
    # The decimal separator.
    ["--decimal-separator", ",", "--area", "0,5", "--t", "300,5"],
    ["--decimal-separator", ",", "--rs", "-1", "--t", "1"],
]

# Step-by-step scans of a few cheap sets, which must agree with the fast ones too.
LITERAL = [[], ["--rs", "0"], ["--n", "2"], ["--t", "0"], ["--jph", "0"], ["--rs", "1000"]]


def number(rng, low, high, negative=0.0):
    """A text with a random mantissa and a decimal exponent in [low, high]."""
    digits = rng.randint(1, 20)
    mantissa = "".join(rng.choice("0123456789") for _ in range(digits))
    point = rng.randint(0, digits)
    text = (mantissa[:point] or "0") + ("." + mantissa[point:] if point < digits else "")
    text = f"{text}e{rng.randint(low, high)}"
    return ("-" + text) if rng.random() < negative else text


def random_sets(count):
    """Sets around the initial texts, widened, each finishing within about
    0.2 s natively (minutes under an emulator would be too long): negative
    values only for J0, the rest of the signs come from the fixed list."""
    rng = random.Random(20251215)
    sets = []
    for _ in range(count):
        s = []
        if rng.random() < 0.8:
            s += ["--jph", number(rng, -2, 3)]
        if rng.random() < 0.5:
            s += ["--area", number(rng, -3, 1)]
        if rng.random() < 0.7:
            s += ["--j0", number(rng, -20, -5, negative=0.05)]
        if rng.random() < 0.5:
            s += ["--rsh", number(rng, -2, 4)]
        if rng.random() < 0.6:
            s += ["--rs", number(rng, -1, 3)]
        if rng.random() < 0.5:
            s += ["--n", number(rng, -1, 0)]
        if rng.random() < 0.5:
            s += ["--t", number(rng, 1, 3)]
        sets.append(s)
    return sets


# Cells of the measured curves for --fit: Jph [A/cm2], area [cm2], J0 [A/cm2],
# Rsh [ohm] (None: no shunt), Rs [ohm], n, T [K], and how the file is written.
FIT_CELLS = [
    ("silicon", 0.035, 1.0, 1e-12, 500.0, 0.5, 1.2, 300.0, "csv"),
    ("thin film", 0.02, 0.25, 1e-9, 2000.0, 5.0, 1.8, 300.0, "semicolon"),
    ("organic", 0.008, 0.1, 1e-8, 5e4, 40.0, 2.2, 300.0, "tab"),
    ("no shunt", 0.03, 1.0, 1e-11, None, 1.0, 1.4, 310.0, "blanks"),
    ("no series resistance", 0.01, 0.5, 1e-13, 5e4, 0.0, 1.0, 300.0, "csv"),
    ("micro cell", 0.01, 1e-4, 1e-12, 1e7, 100.0, 1.5, 300.0, "csv"),
    ("dark-ish", 0.0005, 1.0, 1e-10, 1e5, 2.0, 1.7, 290.0, "generator"),
    ("quoted decimal commas", 0.035, 1.0, 1e-12, 500.0, 0.5, 1.2, 300.0, "quoted"),
    ("density per cm2", 0.02, 0.25, 1e-9, 2000.0, 5.0, 1.8, 300.0, "density"),
    ("two sweeps", 0.03, 1.0, 1e-11, 1e4, 1.0, 1.4, 300.0, "two sweeps"),
    ("overflow code", 0.035, 1.0, 1e-12, 500.0, 0.5, 1.2, 300.0, "overflow"),
    ("dark", 0.0, 1.0, 1e-12, 1e10, 0.5, 1.5, 300.0, "dark"),
    ("weighted", 0.02, 0.25, 1e-9, 2000.0, 5.0, 1.8, 300.0, "sigma"),
    ("windowed", 0.03, 1.0, 1e-11, 1e4, 1.0, 1.4, 300.0, "csv"),
]
# Options of a curve beyond FIT_OPTIONS: the fit's objective, weights and
# voltage window.
FIT_CURVE_OPTIONS = {
    "dark": ["--current-floor", "1e-13"],
    "weighted": ["--sigma-column", "3"],
    "windowed": ["--voltage-range", "0:0.6"],
}
FIT_OPTIONS = [
    [],
    ["--hold", "n=1.5"],
    ["--hold", "rs=0", "--hold", "rsh=1e300"],
    ["--format", "csv"],
    ["--format", "table", "--lang", "en"],
    ["--decimal-separator", ","],
]


def fit_curve(cell, rng):
    """The file of one cell: 40 points from -0.1 V to past open circuit, the
    current solved by bisection, with noise of 0.2 % and 0.1 % of Iph."""
    _, jph, area, j0, rsh, rs, n, t, form = cell
    vt = 1.381e-23 * t / 1.602e-19
    iph, i0 = jph * area, j0 * area

    def current(v):
        lo, hi = -10.0, 10.0
        for _ in range(200):
            i = (lo + hi) / 2
            d = v - i * rs
            f = i - (i0 * math.expm1(min(d / (n * vt), 700.0)) + (d / rsh if rsh else 0.0) - iph)
            lo, hi = (lo, i) if f > 0 else (i, hi)
        return (lo + hi) / 2

    if form == "dark":
        # Eight decades of forward current, noise of 1 % of each current.
        rows = [(0.02 + k * 0.78 / 39, current(0.02 + k * 0.78 / 39) * (1 + rng.gauss(0, 0.01))) for k in range(40)]
        return "Voltage (V),Current (A)\n" + "".join(f"{v:.4f},{i:.6e}\n" for v, i in rows)
    lo, hi = 0.0, 2.0
    for _ in range(100):
        mid = (lo + hi) / 2
        lo, hi = (lo, mid) if current(mid) > 0 else (mid, hi)
    voc = lo
    rows = []
    for k in range(40):
        v = -0.1 + k * (voc * 1.05 + 0.1) / 39
        i = current(v) * (1 + rng.gauss(0, 0.002)) + rng.gauss(0, 1e-3 * iph)
        rows.append((v, i))
    if form == "semicolon":
        return "Spannung [V];Strom [mA]\n" + "".join(f"{v:.4f};{i * 1000:.5g}\n".replace(".", ",") for v, i in rows)
    if form == "tab":
        return "V\tI (uA)\n" + "".join(f"{v:.4f}\t{i * 1e6:.6g}\n" for v, i in rows)
    if form == "blanks":
        return "# no header line\n" + "".join(f"  {v:.4f}   {i:.6e}\n" for v, i in rows)
    if form == "quoted":
        return '"V","I"\n' + "".join(f'"{v:.4f}","{i:.6e}"\n'.replace(".", ",") for v, i in rows)
    if form == "density":
        return "Voltage (V),J (mA cm-2)\n" + "".join(f"{v:.4f},{i * 1000 / area:.6g}\n" for v, i in rows)
    if form == "two sweeps":
        header = "Voltage (V),Current (A)\n"
        return (header + "".join(f"{v:.4f},{i:.6e}\n" for v, i in rows) + "\n" + header +
                "".join(f"{v:.4f},{i:.6e}\n" for v, i in reversed(rows[5:])))
    if form == "overflow":
        return "voltage (V),current (A)\n" + "".join(
            f"{v:.4f},{'9.91E+37' if k == 7 else f'{i:.6e}'}\n" for k, (v, i) in enumerate(rows))
    if form == "sigma":
        return "Voltage (V),Current (A),sigma (A)\n" + "".join(
            f"{v:.4f},{i:.6e},{0.002 * abs(i) + 1e-3 * iph:.3e}\n" for v, i in rows)
    if form == "generator":
        return "Voltage (V),Current (A)\n" + "".join(f"{v:.4f},{-i:.6e}\n" for v, i in reversed(rows))
    return "voltage (V),current (A)\n" + "".join(f"{v:.4f},{i:.6e}\n" for v, i in rows)


def fit_cases(folder):
    """ivfit's argument lists over the named files."""
    rng = random.Random(20261215)
    files = [(str(pathlib.Path(__file__).resolve().parent.parent / "docs" / "example-iv.csv"), "1", [])]
    for cell in FIT_CELLS:
        path = os.path.join(folder, cell[0].replace(" ", "-") + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(fit_curve(cell, rng))
        files.append((path, repr(cell[2]), FIT_CURVE_OPTIONS.get(cell[0], [])))
    cases = []
    for path, area, extra in files:
        for options in FIT_OPTIONS:
            separator = "," in options
            given = [x.replace(".", ",") if separator and x[:1] in "0123456789" else x for x in extra]
            cases.append([path, "--area", area.replace(".", ",") if separator else area] +
                         (["--format", "json"] if "--format" not in options else []) + options + given)
    return cases


def parsed(stdout):
    """The value of a JSON output, numbers as exact doubles or integers; the
    bytes themselves when it is not JSON or holds a non-finite number."""
    def refuse(token):
        raise ValueError(token)
    try:
        return json.loads(stdout, parse_constant=refuse)
    except ValueError:
        return stdout


def same(a, b, by_value):
    if not by_value:
        return a == b
    return a[0] == b[0] and a[2] == b[2] and json.dumps(parsed(a[1]), default=repr) == json.dumps(
        parsed(b[1]), default=repr) and type(parsed(a[1])) is type(parsed(b[1]))


def run(command, args, timeout):
    try:
        r = subprocess.run(command + args, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout, r.stderr
    except subprocess.TimeoutExpired:
        return "timeout", b"", b""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fit", action="store_true", help="compare ivfit over measured curves")
    parser.add_argument("reference")
    parser.add_argument("candidate")
    parser.add_argument("--sets", type=int, default=240, help="random sets (default 240)")
    parser.add_argument("--jobs", type=int, default=2, help="runs at once (default 2)")
    parser.add_argument("--timeout", type=float, default=120, help="seconds per run")
    parser.add_argument("--parsed", action="store_true", help="compare JSON outputs as parsed values")
    options = parser.parse_args()

    reference = shlex.split(options.reference)
    candidate = shlex.split(options.candidate)
    folder = tempfile.TemporaryDirectory()
    if options.fit:
        cases = fit_cases(folder.name)
        what = "ivfit runs"
    else:
        cases = [["--format", "json"] + s for s in FIXED + random_sets(options.sets)]
        cases += [["--format", "json", "--literal"] + s for s in LITERAL]
        what = "parameter sets"

    start = time.monotonic()
    differences = 0
    timeouts = 0

    def compare(args):
        return args, run(reference, args, options.timeout), run(candidate, args, options.timeout)

    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for args, a, b in pool.map(compare, cases):
            if a[0] == "timeout" or b[0] == "timeout":
                timeouts += 1
                print("TIMED OUT:", shlex.join(args), file=sys.stderr)
            if not same(a, b, options.parsed):
                differences += 1
                print("DIFFERENT:", shlex.join(args), file=sys.stderr)
                for name, r in (("reference", a), ("candidate", b)):
                    print(f"  {name}: status {r[0]}, stdout {len(r[1])} bytes, stderr {r[2][:200]!r}",
                          file=sys.stderr)
    seconds = time.monotonic() - start
    print(f"{len(cases)} {what}, {differences} different, {timeouts} timed out, {seconds:.1f} s")
    return 0 if differences == 0 and timeouts == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
