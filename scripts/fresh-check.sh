#!/usr/bin/env bash
# Runs the README's first commands, each on a fresh Debian 12 system of its
# own, to show that each installs everything it needs by itself:
#
#   scripts/fresh-check.sh [--rev COMMIT] [COMMAND...]
#
#   start          scripts/start.sh --no-run           (set-up, the window and ivsweep)
#   test           scripts/test.sh --build-only        (set-up, every target)
#   web            scripts/web.sh --build              (set-up, the web site)
#   python         scripts/python.sh                   (set-up, the Python package in .venv/)
#   soft-extended  scripts/build-target.sh soft-extended
#   aarch64        scripts/build-target.sh aarch64
#   wasm           scripts/build-target.sh wasm
#
# With no COMMAND it runs all seven, in this order. It prints the time each
# took and a summary, and exits 1 when any failed. Runs as root (through
# sudo otherwise): it needs debootstrap, chroot and mount.
#
# The fresh system: debootstrap --variant=minbase bookworm from the Debian
# mirror the machine's apt uses (/etc/apt/sources.list and sources.list.d/,
# one-line and deb822 files), with the machine's bookworm, bookworm-updates
# and bookworm-security sources as its own. It is built once and kept in
# build-fresh/root/ (delete that folder to build it again). Each command
# runs as root in a copy of it, build-fresh/run-COMMAND/, with /proc, /sys
# and /dev mounted; the copy is deleted afterwards, its output is kept in
# build-fresh/logs/COMMAND.log. Downloaded packages are shared between the
# copies in build-fresh/apt-archives/ (only the .deb files: every copy
# installs them itself).
#
# The repository goes into each copy at /root/solarcell: the working tree's
# files as git sees them (tracked and untracked files not ignored, with
# their uncommitted changes; no build folders), or with --rev COMMIT that
# commit's files (git archive), e.g. to show a fault of an earlier version.
#
# Slow: each command installs its packages and builds from nothing. Not part
# of .ci/run; run it after changing any set-up script.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi

all=(start test web python soft-extended aarch64 wasm)
command_of() {
  case "$1" in
    start) echo "scripts/start.sh --no-run" ;;
    test) echo "scripts/test.sh --build-only" ;;
    web) echo "scripts/web.sh --build" ;;
    python) echo "scripts/python.sh" ;;
    soft-extended | aarch64 | wasm) echo "scripts/build-target.sh $1" ;;
    *) return 1 ;;
  esac
}

rev=
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rev) rev=${2:?--rev needs a commit}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *)
      command_of "$1" >/dev/null || { echo "fresh-check: unknown command '$1' (one of: ${all[*]})" >&2; exit 2; }
      names+=("$1"); shift ;;
  esac
done
[ ${#names[@]} -gt 0 ] || names=("${all[@]}")
if [ -n "$rev" ]; then
  rev=$(git rev-parse --verify "$rev^{commit}")
fi

source scripts/install-packages.sh
install_missing debootstrap

fresh=$repo/build-fresh
root=$fresh/root
mkdir -p "$fresh/logs" "$fresh/apt-archives/partial"

# The machine's Debian sources, one "URI SUITE COMPONENTS..." line each.
machine_sources() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function flush(   i, j, n, m, u, s) {
      if (types ~ /(^| )deb( |$)/ && enabled != "no") {
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], comps
      }
      types = uris = suites = comps = ""; enabled = ""
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*#/) next
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^[ \t]+/, "")
      if (key == "types") types = $0
      else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0
      else if (key == "components") comps = $0
      else if (key == "enabled") enabled = tolower($0)
      next
    }
    /^[ \t]*deb[ \t]/ {
      line = $0; sub(/#.*/, "", line); gsub(/\[[^]]*\]/, "", line)
      n = split(line, f, /[ \t]+/); i = (f[1] == "" ? 2 : 1)
      out = f[i + 1] " " f[i + 2]
      for (k = i + 3; k <= n; k++) if (f[k] != "") out = out " " f[k]
      print out
    }
    END { flush() }
  ' "${files[@]}" | awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u
}

if [ ! -x "$root/bin/bash" ]; then
  sources=$(machine_sources)
  mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")
  if [ -z "$mirror" ]; then
    echo "fresh-check: the machine's apt has no bookworm source to build from" >&2
    exit 1
  fi
  echo "== Building a fresh Debian 12 root file system from $mirror into $root"
  rm -rf "$root.new"
  start=$SECONDS
  debootstrap --variant=minbase bookworm "$root.new" "$mirror" >"$fresh/logs/debootstrap.log" 2>&1 ||
    { echo "fresh-check: debootstrap failed, see $fresh/logs/debootstrap.log" >&2; exit 1; }
  awk '{ printf "deb %s %s", $1, $2; for (i = 3; i <= NF; i++) printf " %s", $i; print "" }' \
    <<<"$sources" >"$root.new/etc/apt/sources.list"
  rm -rf "$root.new/var/cache/apt/archives"/*.deb "$root.new/var/lib/apt/lists"/*_Packages
  mv "$root.new" "$root"
  echo "   done in $((SECONDS - start)) s; its sources:"
  sed 's/^/   /' "$root/etc/apt/sources.list"
fi

# The repository's files into $1.
copy_repository() {
  mkdir -p "$1"
  if [ -n "$rev" ]; then
    git archive "$rev" | tar -x -C "$1"
  else
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar -c --null -T - | tar -x -C "$1"
  fi
}

run=
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[$i]}" 2>/dev/null || umount -lR "${mounted[$i]}" || true
  done
  mounted=()
}
cleanup() {
  unmount_all
  if [ -n "$run" ] && [ -d "$run" ]; then rm -rf --one-file-system "$run"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

results=()
failed=0
for name in "${names[@]}"; do
  command=$(command_of "$name")
  run=$fresh/run-$name
  log=$fresh/logs/$name.log
  echo "== $name: $command (fresh copy $run, output in $log)"
  rm -rf --one-file-system "$run"
  cp -a "$root" "$run"
  cp /etc/resolv.conf "$run/etc/resolv.conf"
  copy_repository "$run/root/solarcell"
  mount -t proc proc "$run/proc" && mounted+=("$run/proc")
  mount --rbind /sys "$run/sys" && mount --make-rslave "$run/sys" && mounted+=("$run/sys")
  mount --rbind /dev "$run/dev" && mount --make-rslave "$run/dev" && mounted+=("$run/dev")
  mount --bind "$fresh/apt-archives" "$run/var/cache/apt/archives" && mounted+=("$run/var/cache/apt/archives")
  start=$SECONDS
  status=0
  chroot "$run" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/solarcell && $command" >"$log" 2>&1 </dev/null || status=$?
  took=$((SECONDS - start))
  unmount_all
  # Deleted while the next command runs.
  mv "$run" "$fresh/old-$name-$$"
  rm -rf --one-file-system "$fresh/old-$name-$$" &
  run=
  if [ "$status" -eq 0 ]; then
    result="pass"
  else
    result="FAIL (exit $status)"
    failed=1
    tail -n 15 "$log" | sed 's/^/   | /'
  fi
  line=$(printf '%-14s %-36s %4d min %02d s  %s' "$name" "$command" $((took / 60)) $((took % 60)) "$result")
  echo "   $line"
  results+=("$line")
done

echo "== Summary${rev:+ (files of $rev)}"
printf '   %s\n' "${results[@]}"
wait
exit "$failed"
