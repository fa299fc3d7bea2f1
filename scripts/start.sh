#!/usr/bin/env bash
# Installs what is needed, builds the window, ivsweep and ivfit into build/, and
# starts the window:
#   scripts/start.sh            set-up, build, open the window
#   scripts/start.sh --no-run   set-up and build only; stops where it would
#                               open the window (build/app/solarcell)
# Only these three are built; scripts/test.sh builds the tests,
# benchmarks and fuzz targets into the same build/.
set -euo pipefail
cd "$(dirname "$0")/.."

run=1
case "${1:-}" in
  --no-run) run= ;;
  "") ;;
  *) echo "usage: scripts/start.sh [--no-run]" >&2; exit 2 ;;
esac

echo "== Installing the packages the program needs (scripts/setup.sh)"
scripts/setup.sh
echo "== Building the window, ivsweep and ivfit into build/"
scripts/build.sh solarcell ivsweep ivfit
if [ -z "$run" ]; then
  echo "== Built: build/app/solarcell (the window), build/cli/ivsweep, build/cli/ivfit"
  exit 0
fi
echo "== Opening the window (build/app/solarcell)"
exec build/app/solarcell
