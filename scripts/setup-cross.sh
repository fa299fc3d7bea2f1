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
)

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${as_root[@]}" dpkg --add-architecture arm64
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
