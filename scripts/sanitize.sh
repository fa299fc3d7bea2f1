#!/usr/bin/env bash
# Builds the model, the fit, ivsweep, ivfit and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs the tests there. The
# window is left out: Qt Widgets under ASan is slow and reports Qt's own
# leaks. Any report fails the run (no recovery, leaks included).
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
source scripts/ccache.sh
cmake -S . -B build-asan "${ccache_options[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ \
  -DSOLARCELL_BUILD_APP=OFF \
  -DSOLARCELL_BUILD_BENCH=OFF \
  -DSOLARCELL_BUILD_PYTHON=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
cmake --build build-asan -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 1200
