#!/usr/bin/env python3
"""Writes the README's ivfit example from the program itself, so that it
cannot show other digits than the program prints.

    scripts/readme-example.py [--ivfit PATH]          rewrite README.md
    scripts/readme-example.py --check [--ivfit PATH]  compare only

The block between the two marker lines in README.md is the command, its
output (the table in English, run from the repository's folder in the C.UTF-8
locale), and the ivsweep command that runs the fitted cell, with the seven
texts from the same fit's JSON. With --check nothing is written: exit status 0 when
the README holds exactly what the program prints, 1 otherwise (CTest runs it).
"""

import argparse
import difflib
import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BEGIN = "<!-- ivfit example: written by scripts/readme-example.py from the program; a test compares them -->"
END = "<!-- end of the ivfit example -->"
EXAMPLE = ["docs/example-iv.csv", "--area", "1", "--lang", "en"]
SWEEP_OPTIONS = [("PhotocurrentDensity", "--jph"), ("Area", "--area"), ("SaturationCurrentDensity", "--j0"),
                 ("ShuntResistance", "--rsh"), ("SeriesResistance", "--rs"), ("DiodeFactor", "--n"),
                 ("Temperature", "--t")]


def run(program, args):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    result = subprocess.run([program] + args, cwd=ROOT, env=env, capture_output=True, text=True, check=True)
    return result.stdout


def block(ivfit):
    table = run(ivfit, EXAMPLE)
    parameters = json.loads(run(ivfit, EXAMPLE + ["--format", "json"]))["parameters"]
    sweep = ["build/cli/ivsweep"]
    for key, option in SWEEP_OPTIONS:
        sweep += [option, parameters[key]["text"]]
    return "\n".join([
        BEGIN,
        "```sh",
        "build/cli/ivfit " + " ".join(EXAMPLE),
        "```",
        "",
        "```",
        table.rstrip("\n"),
        "```",
        "",
        "The \"field text\" column holds the texts to type: the shortest that, rounded",
        "together, keep the RMSE within a millionth of the fit's best, and the RMSE and",
        "figures are those of the values they give. The last column is each value rounded",
        "to its uncertainty: two significant digits of the nearer end of its 95 % interval",
        "set the decimal place of the value and of both ends. This runs the fitted cell",
        "and prints the \"fitted cell\" column's figures:",
        "",
        "```sh",
        " ".join(sweep),
        "```",
        END,
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare only; exit 1 when the README differs")
    parser.add_argument("--ivfit", default=str(ROOT / "build/cli/ivfit"))
    options = parser.parse_args()

    readme = ROOT / "README.md"
    text = readme.read_text(encoding="utf-8")
    start, end = text.index(BEGIN), text.index(END) + len(END)
    current, wanted = text[start:end], block(options.ivfit)
    if current == wanted:
        return 0
    if options.check:
        sys.stdout.writelines(difflib.unified_diff(current.splitlines(True), wanted.splitlines(True),
                                                   "README.md", "the program's output"))
        print("\nThe README's ivfit example is not what the program prints: run scripts/readme-example.py")
        return 1
    readme.write_text(text[:start] + wanted + text[end:], encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
