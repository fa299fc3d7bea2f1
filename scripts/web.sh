#!/usr/bin/env bash
# Builds the web edition into build-web/site/ and serves it:
#   scripts/web.sh           build, then serve at http://127.0.0.1:${PORT:-8080}/ until Ctrl-C
#   scripts/web.sh --build   build only
# The site is static: any web server can serve build-web/site/ (with .wasm as
# application/wasm). Installs the packages it needs (scripts/setup-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=
case "${1:-}" in
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build]" >&2; exit 2 ;;
esac

scripts/setup-web.sh

# The model and the page's binding, compiled to WebAssembly.
cmake --preset wasm -B build-web/wasm >/dev/null
cmake --build build-web/wasm --target solarcell_web -j2

site=build-web/site
rm -rf "$site"
mkdir -p "$site/icons" "$site/fonts"

# The page's own files: markup, style, scripts and the manifest. sw.js gets
# its list of files below; the C++ and CMake files are the module's sources.
for file in web/*.html web/*.css web/*.js web/*.webmanifest; do
  [ "$(basename "$file")" = sw.js ] || cp "$file" "$site/"
done
cp build-web/wasm/web/solarcell.js build-web/wasm/web/solarcell.wasm "$site/"
cp web/icons/*.png "$site/icons/"
# The IPA fonts, cut down to the characters the page shows.
/usr/bin/python3 scripts/web-fonts.py "$site/fonts"

# The service worker's list of files and the hash of their contents: a new
# build is a new worker, which replaces the offline copy.
/usr/bin/python3 - "$site" web/sw.js <<'EOF'
import hashlib, json, pathlib, re, sys
site, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
files = sorted(p.relative_to(site).as_posix() for p in site.rglob("*") if p.is_file())
digest = hashlib.sha256()
for name in files:
    digest.update(name.encode() + b"\0" + (site / name).read_bytes() + b"\0")
text = source.read_text(encoding="utf-8")
text, versions = re.subn(r'^const SITE_VERSION = .*;$', f'const SITE_VERSION = "{digest.hexdigest()[:16]}";',
                         text, flags=re.M)
text, lists = re.subn(r'^const SITE_FILES = .*;$', "const SITE_FILES = " + json.dumps(files) + ";", text, flags=re.M)
if versions != 1 or lists != 1:
    sys.exit(f"{source}: expected one SITE_VERSION and one SITE_FILES line")
(site / "sw.js").write_text(text, encoding="utf-8")
print(f"{site}: {len(files) + 1} files, {sum((site / f).stat().st_size for f in files) // 1024} KiB, "
      f"version {digest.hexdigest()[:16]}")
EOF

if [ -n "$build_only" ]; then
  exit 0
fi
exec /usr/bin/python3 scripts/web-serve.py "$site" "${PORT:-8080}"
