#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (no display needed):
#   scripts/test.sh                set-up, build every target into build/, run the tests
#   scripts/test.sh --build-only   set-up and build only
set -euo pipefail
cd "$(dirname "$0")/.."

run=1
case "${1:-}" in
  --build-only) run= ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--build-only]" >&2; exit 2 ;;
esac

scripts/setup.sh
scripts/build.sh
if [ -n "$run" ]; then
  ctest --test-dir build --output-on-failure -j"$(nproc)"
fi
