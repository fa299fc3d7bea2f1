#!/usr/bin/env bash
# Installs what one target needs, then configures and builds its CMake preset
# (into build-<preset>/), and with --test runs its tests:
#
#   scripts/build-target.sh soft-extended [--test]   x86-64, software extended number
#   scripts/build-target.sh aarch64 [--test]         ARM64 cross build, tests under qemu
#   scripts/build-target.sh wasm                     WebAssembly: build-wasm/cli/ivsweep.js
#
# The default x86-64 build is scripts/build.sh. The WebAssembly build has no
# test preset: scripts/compare-targets.sh checks its ivsweep.js against the
# native ivsweep.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:?usage: scripts/build-target.sh soft-extended|aarch64|wasm [--test]}
test=${2:-}

scripts/setup.sh
case "$preset" in
  soft-extended) ;;
  aarch64) scripts/setup-cross.sh ;;
  wasm) scripts/setup-wasm.sh ;;
  *) echo "unknown target: $preset" >&2; exit 2 ;;
esac

source scripts/ccache.sh
cmake --preset "$preset" "${ccache_options[@]}"
cmake --build --preset "$preset" -j"$(nproc)"
if [ "$test" = "--test" ] && [ "$preset" != wasm ]; then
  ctest --preset "$preset" --output-on-failure -j"$(nproc)"
fi
