#!/usr/bin/env bash
# Builds the web edition, serves it on a free port and runs the browser
# tests (tests/web/*.test.mjs, node's test runner driving Debian's chromium)
# against it; the native ivsweep and ivfit (built if missing) are the reference.
#   scripts/web-test.sh                 every test
#   scripts/web-test.sh --screenshot    also write docs/web-screenshot.png and docs/fit-page.png
set -euo pipefail
cd "$(dirname "$0")/.."

screenshot=
case "${1:-}" in
  --screenshot) screenshot=$PWD/docs/web-screenshot.png ;;
  "") ;;
  *) echo "usage: scripts/web-test.sh [--screenshot]" >&2; exit 2 ;;
esac

scripts/setup-web.sh --test
scripts/web.sh --build

if [ ! -x build/cli/ivsweep ] || [ ! -x build/cli/ivfit ]; then
  scripts/setup.sh
  scripts/build.sh ivsweep ivfit
fi

# The server on a free port, in the background; its first line names it.
log=$(mktemp)
/usr/bin/python3 scripts/web-serve.py build-web/site 0 --quiet >"$log" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do
  url=$(sed -n 's/^serving //p' "$log")
  [ -n "$url" ] && break
  kill -0 "$server" || { echo "the server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "the server did not start" >&2; exit 1; }
echo "site at $url"

export SOLARCELL_SITE_URL=$url SOLARCELL_SITE_DIR=$PWD/build-web/site SOLARCELL_IVSWEEP=$PWD/build/cli/ivsweep
export SOLARCELL_IVFIT=$PWD/build/cli/ivfit
export SOLARCELL_SCREENSHOT=$screenshot PUPPETEER_SKIP_DOWNLOAD=1
# Two files at a time (WEB_TEST_JOBS), one per core: each starts a browser of
# its own and copies the site before changing it, so they do not meet. Each
# file's output is printed whole when it ends.
jobs=${WEB_TEST_JOBS:-2}
logs=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$log" "$logs"' EXIT
status=0 passed=0 failed=0
declare -A file_of=()
# report PID STATUS: prints the output of the file that process ran, which
# ended with STATUS, and counts it.
report() {
  local pid=$1 code=$2 file=${file_of[$1]}
  local out=$logs/$(basename "$file").log
  cat "$out"
  [ "$code" -eq 0 ] || status=1
  local file_passed file_failed
  file_passed=$(sed -n 's/^# pass //p' "$out" | tail -1)
  file_failed=$(sed -n 's/^# fail //p' "$out" | tail -1)
  passed=$((passed + ${file_passed:-0}))
  failed=$((failed + ${file_failed:-0}))
  unset "file_of[$pid]"
}
for file in tests/web/*.test.mjs; do
  while [ "${#file_of[@]}" -ge "$jobs" ]; do
    finished= code=0
    wait -n -p finished "${!file_of[@]}" || code=$?
    report "$finished" "$code"
  done
  # A hung browser must not hold CI until its limit.
  timeout 900 node --test "$file" >"$logs/$(basename "$file").log" 2>&1 &
  file_of[$!]=$file
done
for pid in "${!file_of[@]}"; do
  code=0
  wait "$pid" || code=$?
  report "$pid" "$code"
done
echo "web: $passed passed, $failed failed"
exit $status
