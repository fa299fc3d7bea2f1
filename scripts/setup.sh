#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the program.
# Runs apt-get through sudo when not already root. The other targets' packages
# come from scripts/setup-cross.sh (ARM64) and scripts/setup-wasm.sh
# (WebAssembly), which scripts/build-target.sh calls.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  ccache # every build of the scripts and .ci/run (scripts/ccache.sh)
  libmpfr-dev libgmp-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-translations-l10n
  xvfb xauth xdotool scrot xclip
  fonts-ipafont-gothic fonts-ipafont-mincho
  libbenchmark-dev
  clang-14 libclang-rt-14-dev llvm-14
  locales
  nlohmann-json3-dev libcli11-dev # ivsweep's and ivfit's JSON and options
  python3 # scripts/compare-targets.py
  python3-pandas # the saved data read back as a script reads it (tests)
  # The Python package (python/, scripts/python.sh) and its tests.
  python3-dev python3-venv python3-pip python3-setuptools python3-wheel
  pybind11-dev python3-pybind11 python3-numpy python3-pytest
  python3-dask python3-distributed # large studies on a cluster (python/tests/test_dask.py, bench/)
)

source "$(dirname "$0")/install-packages.sh"

install_missing "${packages[@]}"

# Locales the tests read the decimal separator from: "," (de_DE) and a
# separator of two bytes (ps_AF, U+066B). Listed in /etc/locale.gen, so a
# later reconfiguration of the locales package keeps them.
for locale in de_DE ps_AF; do
  if ! locale -a 2>/dev/null | grep -qx "$locale.utf8"; then
    grep -qx "$locale.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null ||
      echo "$locale.UTF-8 UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    generate=1
  fi
done
if [ -n "${generate:-}" ]; then
  "${as_root[@]}" locale-gen
fi

# The ARM64 cross build's packages, only when asked: scripts/setup.sh --cross.
if [ "${1:-}" = "--cross" ]; then
  "$(dirname "$0")/setup-cross.sh"
fi
