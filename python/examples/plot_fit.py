"""Reads a measured curve, fits the one-diode model and plots the points, the
fitted cell and the residuals, as one would in a notebook. Writes the README's
picture: python3 python/examples/plot_fit.py docs/example-iv.csv docs/python-fit.png
(with the package installed, or PYTHONPATH=build/python; needs matplotlib,
Debian's python3-matplotlib)."""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import solarcell

path = sys.argv[1] if len(sys.argv) > 1 else "docs/example-iv.csv"
picture = sys.argv[2] if len(sys.argv) > 2 else "python-fit.png"

curve = solarcell.read(path, area=1)
result = solarcell.fit(curve, lang="en")
p = result.parameters
order = curve.voltage.argsort()

figure, (top, bottom) = plt.subplots(2, 1, figsize=(7, 6), sharex=True, height_ratios=(3, 1.3))
top.plot(curve.voltage, curve.current * 1000, "o", mfc="none", color="0.35", label="measured")
# The fitted cell at the measured voltages (the continuous solution the fit uses).
top.plot(curve.voltage[order], result.fitted_current[order] * 1000, "-", color="C3", label="fitted cell")
top.set_ylabel("current (mA)")
top.set_title(f"{path}: Rs = {p['rs'].text} Ω, n = {p['n'].text}, RMSE = {result.rmse:.3g} A")
top.legend()
top.grid(alpha=0.3)
bottom.axhline(0, color="0.5", lw=0.8)
bottom.plot(curve.voltage, result.residuals * 1000, "o", mfc="none", color="0.35")
bottom.set_xlabel("voltage (V)")
bottom.set_ylabel("residual (mA)")
bottom.set_title("residuals: measured − fitted", fontsize=10)
bottom.grid(alpha=0.3)
figure.tight_layout()
figure.savefig(picture, dpi=100)
print(picture)
