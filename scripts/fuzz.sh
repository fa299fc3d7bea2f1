#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs
# each for a bounded time, two at a time, starting from the corpus kept in
# fuzz/corpus/<target>/. Afterwards the inputs that reached new code are
# merged into that corpus (libFuzzer's -merge=1), so the next run, and the
# next clone once they are committed, starts from what this one found. Any
# finding (crash, sanitizer report, broken property, leak, timeout, memory
# limit) fails the script; the input that caused it is kept in
# build-fuzz/artifacts/. Prints how many inputs each target ran.
#
#   scripts/fuzz.sh                   45 s per target (.ci/run)
#   scripts/fuzz.sh --long            an hour per target
#   scripts/fuzz.sh --soft-extended   the model on the software extended
#                                     number, in build-fuzz-soft-extended/
#
# FUZZ_SECONDS overrides the time per target. The options combine
# (--soft-extended --long).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=45
build=build-fuzz
options=()
for argument in "$@"; do
  case "$argument" in
    --long) seconds=3600 ;;
    --soft-extended) build=build-fuzz-soft-extended; options=(-DSOLARCELL_SOFT_EXTENDED=ON) ;;
    *) echo "usage: scripts/fuzz.sh [--long] [--soft-extended]" >&2; exit 2 ;;
  esac
done
seconds=${FUZZ_SECONDS:-$seconds}

source scripts/ccache.sh
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 "${ccache_options[@]}" "${options[@]}"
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

# start TARGET MAX_LEN [libFuzzer options...]: runs one fuzzing process in
# the background on a working copy of the target's corpus, its log in
# $work/TARGET.log. The copy takes what the process finds; the repository's
# corpus changes only through the merge below.
pids=()
targets=()
start() {
  local target=$1 max_len=$2
  shift 2
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  "$build/$target" "$work/$target" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "$@" \
    >"$work/$target.log" 2>&1 &
  pids+=($!)
  targets+=("$target")
}

failed=0
# finish: waits for the started processes, reports each and merges what a
# successful one found into the repository's corpus.
finish() {
  local k
  for k in "${!pids[@]}"; do
    local target=${targets[$k]} status=0
    wait "${pids[$k]}" || status=$?
    local runs
    runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$work/$target.log")
    if [ "$status" -ne 0 ] || [ -z "$runs" ]; then
      echo "FAIL $target (exit status $status):"
      tail -n 60 "$work/$target.log"
      failed=1
      continue
    fi
    local before after
    before=$(find fuzz/corpus/"$target" -type f | wc -l)
    if ! "$build/$target" -merge=1 -timeout=30 -rss_limit_mb=2048 \
      fuzz/corpus/"$target" "$work/$target" >"$work/$target.merge.log" 2>&1; then
      echo "FAIL $target: merging its corpus:"
      tail -n 30 "$work/$target.merge.log"
      failed=1
      continue
    fi
    after=$(find fuzz/corpus/"$target" -type f | wc -l)
    echo "ok   $target: $runs; corpus $before -> $after inputs"
  done
  pids=()
  targets=()
}

# Two processes on the two cores of a CI machine.
start fuzz_parse 4096
start fuzz_format 13 -len_control=0
finish
start fuzz_reader 8192
start fuzz_scan 67 -len_control=0
finish

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found a problem; inputs kept in $artifacts/:"
  ls -l "$artifacts"
  exit 1
fi
