#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs
# each for a bounded time, starting from a temporary copy of its seed corpus
# in fuzz/corpus/ so that the repository stays clean. Any finding (crash,
# sanitizer report, broken property, leak, timeout, memory limit) fails the
# script; the input that caused it is kept in build-fuzz/artifacts/. Prints
# how many inputs each target ran.
#
# Times in seconds: FUZZ_SECONDS for fuzz_parse, fuzz_format and fuzz_reader
# (run side by side), FUZZ_SCAN_SECONDS for each of two fuzz_scan processes (side by
# side; its inputs are slow).
#
# scripts/fuzz.sh --soft-extended does the same with the model on the
# software extended number, in build-fuzz-soft-extended/.
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=${FUZZ_SECONDS:-120}
scan_seconds=${FUZZ_SCAN_SECONDS:-300}

build=build-fuzz
options=()
case "${1:-}" in
  "") ;;
  --soft-extended) build=build-fuzz-soft-extended; options=(-DSOLARCELL_SOFT_EXTENDED=ON) ;;
  *) echo "usage: scripts/fuzz.sh [--soft-extended]" >&2; exit 2 ;;
esac

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 "${options[@]}"
cmake --build "$build" -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build/artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# start NAME TARGET SECONDS MAX_LEN [libFuzzer options...]: runs one fuzzing
# process in the background, its log in $work/NAME.log.
pids=()
names=()
start() {
  local name=$1 target=$2 seconds=$3 max_len=$4
  shift 4
  mkdir -p "$work/$name"
  cp fuzz/corpus/"$target"/* "$work/$name"/
  "$build/$target" "$work/$name" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$@" \
    >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
}

failed=0
# finish: waits for the started processes and reports each.
finish() {
  local k
  for k in "${!pids[@]}"; do
    local name=${names[$k]} status=0
    wait "${pids[$k]}" || status=$?
    local runs
    runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$work/$name.log")
    if [ "$status" -ne 0 ] || [ -z "$runs" ]; then
      echo "FAIL $name (exit status $status):"
      tail -n 60 "$work/$name.log"
      failed=1
    else
      echo "ok   $name: $runs"
    fi
  done
  pids=()
  names=()
}

start fuzz_parse fuzz_parse "$fuzz_seconds" 4096
start fuzz_format fuzz_format "$fuzz_seconds" 13 -len_control=0
start fuzz_reader fuzz_reader "$fuzz_seconds" 8192
finish
start fuzz_scan.1 fuzz_scan "$scan_seconds" 67 -len_control=0
start fuzz_scan.2 fuzz_scan "$scan_seconds" 67 -len_control=0
finish

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found a problem; inputs kept in $artifacts/:"
  ls -l "$artifacts"
  exit 1
fi
