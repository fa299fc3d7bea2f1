#!/usr/bin/env bash
# Installs the Debian 12 packages for the WebAssembly build (CMake preset
# wasm): Debian's emscripten (with its prebuilt system libraries) and node,
# which runs the compiler's JavaScript passes and the built ivsweep.js. Runs
# apt-get through sudo when not already root. Not called by setup.sh: only
# the WebAssembly build needs it.
set -euo pipefail

# emscripten brings clang-14, lld-14, binaryen and node-acorn; nodejs runs
# both its passes and ivsweep.js. Neither brings CMake or make (they only
# suggest them), which the preset's build needs.
packages=(emscripten nodejs cmake make
  nlohmann-json3-dev libcli11-dev) # header-only: ivsweep's and ivfit's JSON and options

source "$(dirname "$0")/install-packages.sh"

install_missing "${packages[@]}"
