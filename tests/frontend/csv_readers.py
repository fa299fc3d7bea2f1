#!/usr/bin/env python3
"""Reads the saved data of one run, saved where the decimal separator is a
comma, with Python's csv module and, where it is installed, with pandas:
each comment line's text comes back whole in the field after the "#", and
pandas, told that "#" starts a comment, gives the points under the header
voltage_V,current_A as the exact doubles of the rows.

After a fit, the measured block that follows the run's: its rows carry the
fitted current and the residual, and read back as the file's voltages, with
each residual the measured current minus the fitted one.

usage: csv_readers.py CSVSAMPLE EXAMPLE   (the csvsample program, a measured file)
"""

import csv
import io
import subprocess
import sys

KEYS = ["Jph", "Area", "J0", "Rsh", "Rs", "n", "T", "Voc", "Isc", "Pmax", "FF", "Eff"]


def saved(program, *changes):
    return subprocess.run([program, ","] + list(changes), check=True, capture_output=True).stdout


def check_csv_module(data, points, keys, area):
    # utf-8-sig takes the byte-order mark off; with plain utf-8 it stays in
    # the first field of the first line, and the texts still come back.
    for encoding in ("utf-8-sig", "utf-8"):
        rows = list(csv.reader(io.StringIO(data.decode(encoding), newline="")))
        comments = [row for row in rows if row and row[0].lstrip("\ufeff") == "#"]
        assert all(len(row) == 2 for row in comments), comments
        texts = [row[1] for row in comments]
        assert texts[0] == "run: 1", texts[0]
        found = [text.split(" ", 1)[0] for text in texts[1:]]
        assert found == keys, found
        assert texts[2] == "Area (太陽電池表面積, cm2): " + area, texts[2]
        header = rows.index(["voltage_V", "current_A"])
        numbers = rows[header + 1:]
        assert len(numbers) == points, len(numbers)
        assert all(len(row) == 2 for row in numbers)
    return texts, [[float(x) for x in row] for row in numbers]


def check_pandas(data, numbers):
    try:
        import pandas
    except ImportError:
        print("pandas is not installed: only the csv module was checked")
        return
    # As a script reads a file: from bytes, in the reader's default encoding.
    frame = pandas.read_csv(io.BytesIO(data), comment="#", float_precision="round_trip")
    assert list(frame.columns) == ["voltage_V", "current_A"], list(frame.columns)
    assert frame.shape == (len(numbers), 2), frame.shape
    assert str(frame.dtypes.iloc[0]) == "float64" and str(frame.dtypes.iloc[1]) == "float64", frame.dtypes
    assert frame.values.tolist() == numbers


def check_measured_block(data, example):
    # A script splits the blocks at the blank line; the measured block is last.
    text = data.decode("utf-8-sig")
    block = text.split("\n\n")[-1]
    rows = list(csv.reader(io.StringIO(block, newline="")))
    assert rows[0] == ["#", "measured (測定データ): " + example.rsplit("/", 1)[-1]], rows[0]
    header = rows.index(["voltage_V", "current_A", "fitted_current_A", "residual_A"])
    numbers = [[float(x) for x in row] for row in rows[header + 1:]]
    # The file's voltages, as Python reads their texts.
    with open(example, encoding="utf-8") as f:
        voltages = [float(line.split(",")[0]) for line in f if line[:1] in "-0123456789"]
    assert [row[0] for row in numbers] == voltages, (numbers[:3], voltages[:3])
    for voltage, current, fitted, residual in numbers:
        assert residual == current - fitted, (voltage, current, fitted, residual)
    try:
        import pandas
    except ImportError:
        return
    frame = pandas.read_csv(io.StringIO(block), comment="#", float_precision="round_trip")
    assert list(frame.columns) == ["voltage_V", "current_A", "fitted_current_A", "residual_A"], list(frame.columns)
    assert all(str(t) == "float64" for t in frame.dtypes), frame.dtypes
    assert frame.values.tolist() == numbers


def main():
    program = sys.argv[1]
    example = sys.argv[2]
    # A series resistance that keeps the current below the chart's top over
    # the sweep's whole voltage range: 1,201 points, and five figures with
    # commas ("0,6540").
    data = saved(program, "5=1000")
    assert data.startswith(b"\xef\xbb\xbf")
    texts, numbers = check_csv_module(data, 1201, KEYS, "0,5")
    assert "," in texts[8], texts[8]
    check_pandas(data, numbers)

    # Area 0: every point, then a figure that cannot be computed.
    data = saved(program, "2=0")
    texts, numbers = check_csv_module(data, 1201, KEYS[:7] + ["end"], "0")
    assert "EInvalidOp" in texts[-1], texts[-1]
    check_pandas(data, numbers)

    # A run, then a measured curve fitted with the area 1,0 (the comma the
    # separator): the measured block after the run's.
    data = saved(program, "--measured", example, "2=1,0")
    check_measured_block(data, example)
    print("ok")


if __name__ == "__main__":
    main()
