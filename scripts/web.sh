#!/usr/bin/env bash
# Builds the web edition into build-web/site/ and serves it:
#   scripts/web.sh           build, then serve at http://127.0.0.1:${PORT:-8080}/ until Ctrl-C
#   scripts/web.sh --build   build only
# PORT (default 8080) must be an integer from 1 to 65535 (else status 2) and
# free (else status 1); both are checked before anything is built.
# The site is static: any web server can serve build-web/site/ (with .wasm as
# application/wasm, and the headers README.md names under "The web edition").
# Installs the packages it needs (scripts/setup-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=
case "${1:-}" in
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build]" >&2; exit 2 ;;
esac

# The port is checked before anything is built: a second web.sh while the
# first one serves must leave that site alone.
if [ -z "$build_only" ]; then
  port=${PORT:-8080}
  if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    echo "web.sh: PORT must be an integer from 1 to 65535, not '$port'" >&2
    exit 2
  fi
  port=$((10#$port))
  /usr/bin/python3 scripts/web-serve.py --check-port "$port" || exit 1
fi

scripts/setup-web.sh

# The model and the page's binding, compiled to WebAssembly.
source scripts/ccache.sh
cmake --preset wasm -B build-web/wasm >/dev/null
cmake --build build-web/wasm --target solarcell_web -j2

# The site is built beside the one being served and renamed into place when
# whole, so a running server never serves half a site.
site=build-web/site
next=build-web/site.next
rm -rf "$next"
files=$next/files
mkdir -p "$files/icons" "$files/fonts"

# The page's own files: markup, style, scripts and the manifest. sw.js gets
# its list of files below; the C++ and CMake files are the module's sources.
for file in web/*.html web/*.css web/*.js web/*.webmanifest; do
  [ "$(basename "$file")" = sw.js ] || cp "$file" "$files/"
done
cp build-web/wasm/web/solarcell.js build-web/wasm/web/solarcell.wasm "$files/"
cp web/icons/*.png "$files/icons/"
# The IPA fonts, cut down to the characters the page shows.
/usr/bin/python3 scripts/web-fonts.py "$files/fonts"

# The hash of every file names the build. index.html and sw.js stay at the
# top; every other file moves into a folder named by the hash, so an open
# page only ever asks for the files of its own build, and a new build is a
# new service worker with a cache of its own. The previous build's folder
# stays beside it, for a page of that build still open without a service
# worker; older ones go.
/usr/bin/python3 - "$files" "$next" "$site" web/sw.js <<'EOF'
import hashlib, json, pathlib, re, shutil, sys
files, next_site, site, source = map(pathlib.Path, sys.argv[1:])
names = sorted(p.relative_to(files).as_posix() for p in files.rglob("*") if p.is_file())
digest = hashlib.sha256()
for name in names:
    digest.update(name.encode() + b"\0" + (files / name).read_bytes() + b"\0")
version = digest.hexdigest()[:16]

index = (files / "index.html").read_text(encoding="utf-8")
(files / "index.html").unlink()
names.remove("index.html")
# The page's ES modules, announced before its module script: the browser
# fetches them side by side instead of one level of imports after another.
# Every module its static imports reach, found in the modules themselves.
entries = re.findall(r'<script type="module" src="([^"]+)"></script>', index)
reached, queue = [], list(entries)
while queue:
    module = queue.pop(0)
    code = (files / module).read_text(encoding="utf-8")
    for imported in re.findall(r'^(?:import|export)\b[^;"]*"\./([\w.-]+\.js)";', code, flags=re.M):
        if imported not in reached and imported not in entries:
            reached.append(imported)
            queue.append(imported)
if entries:
    first = f'<script type="module" src="{entries[0]}"></script>'
    index = index.replace(first, "".join(f'<link rel="modulepreload" href="{module}">\n' for module in reached) + first, 1)
# Every address in the page that is a file of the site.
index, references = re.subn(r'\b(href|src)="(?![a-z]+:|/|#)([^"]+)"', rf'\1="{version}/\2"', index)
if references == 0:
    sys.exit("index.html: no file addresses found")
(next_site / "index.html").write_text(index, encoding="utf-8")
# The manifest lies in the build's folder; the app is the site's top.
manifest_path = files / "manifest.webmanifest"
manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
manifest["start_url"] = manifest["scope"] = "../"
manifest_path.write_text(json.dumps(manifest, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
files.rename(next_site / version)

previous = site / "sw.js"
if previous.is_file():
    match = re.search(r'^const SITE_VERSION = "([0-9a-f]{16})";$', previous.read_text(encoding="utf-8"), flags=re.M)
    if match and match[1] != version and (site / match[1]).is_dir():
        shutil.copytree(site / match[1], next_site / match[1])

listed = [f"{version}/{name}" for name in names]
text = source.read_text(encoding="utf-8")
text, versions = re.subn(r'^const SITE_VERSION = .*;$', f'const SITE_VERSION = "{version}";', text, flags=re.M)
text, lists = re.subn(r'^const SITE_FILES = .*;$', "const SITE_FILES = " + json.dumps(listed) + ";", text, flags=re.M)
if versions != 1 or lists != 1:
    sys.exit(f"{source}: expected one SITE_VERSION and one SITE_FILES line")
(next_site / "sw.js").write_text(text, encoding="utf-8")
size = sum((next_site / f).stat().st_size for f in listed) + len(index.encode()) + len(text.encode())
print(f"{site}: {len(listed) + 2} files, {size // 1024} KiB, version {version}")
EOF

# One exchange of the two folders (renameat2): no moment without a site.
/usr/bin/python3 - "$next" "$site" <<'EOF'
import ctypes, os, shutil, sys
next_site, site = sys.argv[1:]
if not os.path.isdir(site):
    os.rename(next_site, site)
    sys.exit()
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
if libc.renameat2(AT_FDCWD, next_site.encode(), AT_FDCWD, site.encode(), RENAME_EXCHANGE) != 0:
    error = ctypes.get_errno()
    raise OSError(error, f"cannot exchange {next_site} and {site}: {os.strerror(error)}")
shutil.rmtree(next_site)
EOF

if [ -n "$build_only" ]; then
  exit 0
fi
exec /usr/bin/python3 scripts/web-serve.py "$site" "$port"
