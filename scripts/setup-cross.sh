#!/usr/bin/env bash
# Installs the Debian 12 packages for the ARM64 build (CMake preset aarch64):
# the cross compiler, the user-mode emulator that runs its programs and tests,
# and MPFR/GMP for arm64 through multiarch. Runs apt-get through sudo when
# not already root. Not called by setup.sh: only the cross build needs it.
set -euo pipefail

packages=(
  g++-aarch64-linux-gnu
  qemu-user
  libmpfr-dev:arm64 libgmp-dev:arm64
  nlohmann-json3-dev libcli11-dev # header-only: ivsweep's and ivfit's JSON and options
)

source "$(dirname "$0")/install-packages.sh"

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${as_root[@]}" dpkg --add-architecture arm64
fi

install_missing "${packages[@]}"

# Qt Core and Test for arm64, for the model's tests. Installing the arm64
# qt6-base-dev through multiarch would pull about 135 packages and upgrade
# about 75 of the machine's own (systemd, OpenSSL, Mesa) to matching
# versions, so the few packages the tests need are unpacked into a folder of
# their own instead (cmake/aarch64-linux-gnu.cmake looks there).
qt_root="${SOLARCELL_AARCH64_QT_ROOT:-/opt/solarcell-cross/aarch64}"
qt_packages=(
  qt6-base-dev qmake6 libqt6core6 libqt6test6
  libicu72 libdouble-conversion3 libb2-1 libgomp1 libpcre2-16-0 libpcre2-8-0
  libglib2.0-0 libzstd1 zlib1g
)
# The list unpacked last, so that a changed list unpacks again.
stamp="$qt_root/.solarcell-packages"
if [ "$(cat "$stamp" 2>/dev/null)" != "${qt_packages[*]}" ]; then
  downloads="$(mktemp -d)"
  trap 'rm -rf "$downloads"' EXIT
  (cd "$downloads" && apt-get download "${qt_packages[@]/%/:arm64}")
  "${as_root[@]}" mkdir -p "$qt_root"
  for deb in "$downloads"/*.deb; do
    "${as_root[@]}" dpkg-deb -x "$deb" "$qt_root"
  done
  echo "${qt_packages[*]}" | "${as_root[@]}" tee "$stamp" >/dev/null
fi
