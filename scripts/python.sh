#!/usr/bin/env bash
# Sets up, builds and installs the Python package solarcell into .venv/ (a
# virtual environment of Debian's python3 that sees Debian's numpy and
# pandas), then checks that it imports:
#   scripts/python.sh
#   .venv/bin/python -c 'import solarcell; print(solarcell.sweep())'
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# Debian's interpreter, whatever else comes first on PATH (pyenv).
python=/usr/bin/python3
if [ ! -x .venv/bin/python ]; then
  "$python" -m venv --system-site-packages .venv
fi
source scripts/ccache.sh
# The same CMake build of the repository (python/setup.py), into the
# environment; nothing is fetched.
.venv/bin/python -m pip install --no-build-isolation --no-deps --no-index ./python
.venv/bin/python -c 'import solarcell; print("solarcell", solarcell.sweep())'
