#!/usr/bin/python3
"""Subsets the IPA P Gothic and P Mincho faces into woff2 for the web site.

    scripts/web-fonts.py OUTPUT_DIR

Keeps the glyphs the page can show: printable ASCII, a few symbols the
figures and legends use, and every non-ASCII character of the page's own
texts, collected from web/*.html, web/*.js, web/*.cpp and the C++ of
frontend/, model/ and fit/ (the reader's and the fit's messages), so that a new caption is covered by the next build.
Writes OUTPUT_DIR/solarcell-gothic.woff2, OUTPUT_DIR/solarcell-mincho.woff2, the licence and a
README, and prints the sizes.

The IPA font licence lets a subset (a "derived program") be redistributed
under the same licence, with the way back to the original fonts explained,
but not under the original font's name: the subsets are renamed inside to
the families the style sheet declares.
"""

import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parent.parent

FACES = [
    # (source, output file, family name inside the subset)
    ("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", "solarcell-gothic.woff2", "SolarcellGothic"),
    ("/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf", "solarcell-mincho.woff2", "SolarcellMincho"),
]
LICENCE = Path("/usr/share/doc/fonts-ipafont-gothic/copyright")

# Characters the page may build at run time rather than spell out in a
# source file: the ellipsis of shortened messages, the units and the
# full-width stop of the Japanese messages.
EXTRA = "…％Ω．"

ESCAPE = re.compile(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})")

TEXT_SOURCES = ["web/*.html", "web/*.js", "web/*.cpp", "frontend/**/*.h", "frontend/**/*.cpp",
                "model/**/*.h", "model/**/*.cpp", "fit/**/*.h", "fit/**/*.cpp"]


def page_characters():
    chars = {chr(c) for c in range(0x20, 0x7F)}
    chars.update(EXTRA)
    for pattern in TEXT_SOURCES:
        for path in sorted(ROOT.glob(pattern)):
            text = path.read_text(encoding="utf-8")
            # Characters written as escapes ("\u2026") count too.
            text += "".join(chr(int(short or long, 16)) for short, long in ESCAPE.findall(text))
            # Control and format characters (the left-to-right mark, the
            # zero-width space of wrapped messages) have no glyph to keep.
            chars.update(c for c in text if ord(c) > 0x7E and c.isprintable())
    return "".join(sorted(chars))


def rename(font, family):
    """Gives the subset its own names in every name record that names the font."""
    name = font["name"]
    version = name.getDebugName(5) or ""
    replacements = {1: family, 3: f"{family} {version}".strip(), 4: family, 6: family, 16: family}
    for record in name.names:
        if record.nameID in (1, 3, 4, 6, 16):
            record.string = replacements[record.nameID]
        elif record.nameID == 17:
            record.string = "Regular"


def build(out_dir):
    out_dir.mkdir(parents=True, exist_ok=True)
    text = page_characters()
    for source, file_name, family in FACES:
        options = subset.Options()
        options.flavor = "woff2"
        options.name_IDs = ["*"]
        options.name_languages = ["*"]
        options.notdef_outline = True
        # The source's own date, not the build's: the same sources give the same
        # files, hence the same build hash, and no new version for the browsers.
        font = TTFont(source, recalcTimestamp=False)
        # Such a character shows in the local fallback font, if any has it.
        missing = [c for c in text if ord(c) not in font.getBestCmap()]
        if missing:
            print(f"{source}: no glyph for {' '.join(f'U+{ord(c):04X}' for c in missing)}")
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        rename(font, family)
        font.flavor = "woff2"
        target = out_dir / file_name
        font.save(target)
        print(f"{target.relative_to(ROOT) if target.is_relative_to(ROOT) else target}: "
              f"{target.stat().st_size} bytes ({family}, {len(text)} characters, from {source})")
    (out_dir / "LICENSE-IPAfont.txt").write_text(LICENCE.read_text(encoding="utf-8"), encoding="utf-8")
    (out_dir / "README.txt").write_text(README.format(characters=text), encoding="utf-8")


README = """\
These fonts are subsets of IPA P Gothic (ipagp.ttf) and IPA P Mincho
(ipamp.ttf), version 003.03, as shipped by Debian's fonts-ipafont-gothic
and fonts-ipafont-mincho packages. They are derived programs under the IPA
Font License Agreement v1.0 (LICENSE-IPAfont.txt) and are licensed under
its terms; inside they are named SolarcellGothic and SolarcellMincho.

They were made with fontTools' subsetter (pyftsubset), keeping the glyphs
of these characters and nothing else changed but the names:

{characters}

To use the original fonts instead: install IPA P Gothic and IPA P Mincho
(Debian: apt-get install fonts-ipafont-gothic fonts-ipafont-mincho) and
delete solarcell-gothic.woff2 and solarcell-mincho.woff2 from this folder; the page then uses the
installed "IPAPGothic" and "IPAPMincho". Or convert the original files:
pyftsubset ipagp.ttf --unicodes='*' --flavor=woff2 --output-file=solarcell-gothic.woff2
(the same for ipamp.ttf).
"""

if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: web-fonts.py OUTPUT_DIR")
    build(Path(sys.argv[1]).resolve())
