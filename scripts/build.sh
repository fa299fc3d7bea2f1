#!/usr/bin/env bash
# Configures and builds the optimised program, tools and tests into build/:
#   scripts/build.sh               every target
#   scripts/build.sh TARGET...     only these targets (and what they need),
#                                  e.g. scripts/build.sh solarcell ivsweep
# Both configure build/ alike, so a later build of every target reuses what
# a build of a few targets made.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${ccache_options[@]}"
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build build "${targets[@]}" -j"$(nproc)"
