#!/usr/bin/python3
"""Writes the web site's icons (web/icons/) from the program's own icon.

    scripts/web-icons.py [ICONPNG]

ICONPNG is the native build's solarcell-iconpng (default
build/app/solarcell-iconpng, built by scripts/build.sh). It draws
icon-32.png, icon-192.png and icon-512.png; the maskable icons are the same
drawing at 9/16 of the size, centred on the page's background colour, so
that the whole drawing stays inside the circle of radius 0.4 that every
launcher mask keeps.
"""

import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ICONS = ROOT / "web" / "icons"
BACKGROUND = (0xF0, 0xF0, 0xF0)  # the window's face colour, as in the manifest


def read_rgba(path):
    """Reads an 8-bit RGBA, non-interlaced PNG (what Qt writes) into rows of bytes."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace:
        sys.exit(f"{path}: expected 8-bit RGBA, non-interlaced")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def write_rgb(path, size, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def maskable(iconpng, size, target):
    inner = size * 9 // 16
    with tempfile.TemporaryDirectory() as tmp:
        drawing = Path(tmp) / "inner.png"
        subprocess.run([iconpng, str(inner), str(drawing)], check=True)
        width, height, rows = read_rgba(drawing)
    offset = (size - inner) // 2
    pixels = [bytearray(bytes(BACKGROUND) * size) for _ in range(size)]
    for y in range(height):
        for x in range(width):
            r, g, b, alpha = rows[y][4 * x:4 * x + 4]
            # Straight alpha over the opaque background.
            out = [(c * alpha + bg * (255 - alpha) + 127) // 255 for c, bg in zip((r, g, b), BACKGROUND)]
            pixels[offset + y][3 * (offset + x):3 * (offset + x) + 3] = bytes(out)
    write_rgb(target, size, pixels)


def main():
    iconpng = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "app" / "solarcell-iconpng")
    ICONS.mkdir(parents=True, exist_ok=True)
    arguments = []
    for size in (32, 192, 512):
        arguments += [str(size), str(ICONS / f"icon-{size}.png")]
    subprocess.run([iconpng] + arguments, check=True)
    for size in (192, 512):
        maskable(iconpng, size, ICONS / f"icon-maskable-{size}.png")
    for path in sorted(ICONS.glob("*.png")):
        print(f"{path.relative_to(ROOT)}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
