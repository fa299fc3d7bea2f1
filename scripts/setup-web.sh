#!/usr/bin/env bash
# Installs what the web edition needs: the WebAssembly toolchain (through
# setup-wasm.sh), fonttools with brotli to subset the IPA fonts into woff2,
# the fonts themselves, and Debian's chromium for the browser tests.
#   scripts/setup-web.sh          packages for building the site
#   scripts/setup-web.sh --test   also the browser tests' npm packages
#                                 (npm ci into node_modules/, no browser download)
# Runs apt-get through sudo when not already root.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-wasm.sh

source scripts/install-packages.sh

packages=(fonttools python3-brotli fonts-ipafont-gothic fonts-ipafont-mincho python3)
if [ "${1:-}" = "--test" ]; then
  packages+=(chromium)
  # Debian's npm, unless the installed node already brings its own npm
  # (a node package from elsewhere that conflicts with Debian's npm).
  command -v npm >/dev/null || packages+=(npm)
fi
install_missing "${packages[@]}"

if [ "${1:-}" = "--test" ]; then
  # puppeteer-core drives /usr/bin/chromium; nothing may fetch a browser.
  # npm ci again only when the lock file changed since the last install.
  if ! [ node_modules/.package-lock.json -nt package-lock.json ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund
  fi
fi
