#!/usr/bin/python3
"""What a Python user gets: scipy.optimize.least_squares on the true-current
residuals of a curve (exact current at each voltage by a bracketed root
search), from one reasonable start. Prints the time, the evaluations and the
RMSE, to set beside bench_fit's global fit.

Usage: bench/fit_scipy.py [CSV] [AREA] [TEMPERATURE]
(default bench/data/curve26.csv, 0.5 cm², 300 K; the CSV has a header line
and voltage [V], current [A] in load convention)."""

import math
import sys
import time

import numpy as np
from scipy.optimize import brentq, least_squares

Q = 1.602e-19  # the program's constants
K = 1.381e-23


def current(v, iph, i0, g, rs, a):
    """The exact solution of I = I0(exp((V − I·Rs)/a) − 1) + (V − I·Rs)·G − Iph."""
    def f(i):
        x = (v - i * rs) / a
        return i0 * math.expm1(min(x, 700.0)) + (v - i * rs) * g - iph - i
    lo, hi = -iph - i0 - abs(v) * g - 1.0, 1.0
    while f(hi) > 0:
        hi *= 4
    while f(lo) < 0:
        lo *= 4
    return brentq(f, lo, hi, xtol=1e-300, rtol=8.9e-16, maxiter=500)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "bench/data/curve26.csv"
    area = float(sys.argv[2]) if len(sys.argv) > 2 else 0.5
    temperature = float(sys.argv[3]) if len(sys.argv) > 3 else 300.0
    rows = [line.split(",") for line in open(path).read().splitlines()[1:] if line.strip()]
    v = np.array([float(r[0]) for r in rows])
    i = np.array([float(r[1]) for r in rows])
    vt = K * temperature / Q
    evaluations = 0

    # θ = (Jph, ln J0, ln Rsh, Rs, n): the usual choice of a careful user.
    def residuals(theta):
        nonlocal evaluations
        evaluations += 1
        jph, lnj0, lnrsh, rs, n = theta
        iph, i0, g, a = jph * area, math.exp(lnj0) * area, math.exp(-lnrsh), n * vt
        return np.array([current(vk, iph, i0, g, max(rs, 0.0), a) for vk in v]) - i

    # One reasonable start: Jph from the current nearest 0 V, J0 1e-12,
    # Rsh 1 kΩ, Rs 1 Ω, n 1.5.
    k0 = int(np.argmin(np.abs(v)))
    start = np.array([-i[k0] / area, math.log(1e-12), math.log(1e3), 1.0, 1.5])
    t0 = time.perf_counter()
    result = least_squares(residuals, start, method="trf", x_scale="jac",
                           bounds=([-np.inf, math.log(1e-40), -np.inf, 0, 0.3], [np.inf, np.inf, np.inf, np.inf, 10]),
                           xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=5000)
    elapsed = time.perf_counter() - t0
    jph, lnj0, lnrsh, rs, n = result.x
    rmse = math.sqrt(np.mean(residuals(result.x) ** 2))
    print(f"time {elapsed * 1e3:.1f} ms, objective evaluations {evaluations - 1} "
          f"(plus finite-difference Jacobians: nfev {result.nfev}, njev {result.njev}), status {result.status}")
    print(f"RMSE {rmse:.17g} A")
    print(f"Jph {jph:.10g} A/cm2, J0 {math.exp(lnj0):.10g} A/cm2, Rsh {math.exp(lnrsh):.10g} ohm, Rs {rs:.10g} ohm, n {n:.10g}")


if __name__ == "__main__":
    main()
