// Reads which characters a WOFF2 font has glyphs for: the table directory,
// the Brotli stream of tables, and the cmap's Unicode subtable (format 4 or
// 12). Enough for the subset fonts of the site; no other table is read.
import { brotliDecompressSync } from "node:zlib";

// The table tags a WOFF2 directory names by index.
const knownTags = ("cmap head hhea hmtx maxp name OS/2 post cvt  fpgm glyf loca prep CFF  VORG EBDT EBLC gasp " +
  "hdmx kern LTSH PCLT VDMX vhea vmtx BASE GDEF GPOS GSUB EBSC JSTF MATH CBDT CBLC COLR CPAL SVG  sbix acnt " +
  "avar bdat bloc bsln cvar fdsc feat fmtx fvar gvar hsty just lcar mort morx opbd prop trak Zapf Silf Glat " +
  "Gloc Feat Sill").match(/.{4}\s?/g).map((t) => t.slice(0, 4));

function readBase128(buffer, state) {
  let value = 0;
  for (let k = 0; k < 5; k++) {
    const byte = buffer[state.pos++];
    value = value * 128 + (byte & 0x7f);
    if (!(byte & 0x80)) return value;
  }
  throw new Error("bad UIntBase128");
}

function cmapTable(woff2) {
  if (woff2.toString("latin1", 0, 4) !== "wOF2") throw new Error("not a WOFF2 font");
  const numTables = woff2.readUInt16BE(12);
  const compressedLength = woff2.readUInt32BE(20);
  const state = { pos: 48 };
  const tables = [];
  for (let k = 0; k < numTables; k++) {
    const flags = woff2[state.pos++];
    let tag = knownTags[flags & 0x3f];
    if ((flags & 0x3f) === 63) {
      tag = woff2.toString("latin1", state.pos, state.pos + 4);
      state.pos += 4;
    }
    const version = flags >> 6;
    const origLength = readBase128(woff2, state);
    // glyf and loca are transformed unless version 3; the others only
    // with a version other than 0.
    const transformed = tag === "glyf" || tag === "loca" ? version !== 3 : version !== 0;
    const length = transformed ? readBase128(woff2, state) : origLength;
    tables.push({ tag, length });
  }
  const stream = brotliDecompressSync(woff2.subarray(state.pos, state.pos + compressedLength));
  let offset = 0;
  for (const table of tables) {
    if (table.tag === "cmap") return stream.subarray(offset, offset + table.length);
    offset += table.length;
  }
  throw new Error("no cmap table");
}

// The code points with a glyph other than .notdef.
export function woff2Characters(woff2) {
  const cmap = cmapTable(woff2);
  const subtables = [];
  for (let k = 0; k < cmap.readUInt16BE(2); k++) {
    const platform = cmap.readUInt16BE(4 + 8 * k);
    const encoding = cmap.readUInt16BE(6 + 8 * k);
    const offset = cmap.readUInt32BE(8 + 8 * k);
    if (platform === 3 && (encoding === 1 || encoding === 10)) subtables.push(offset);
    if (platform === 0) subtables.push(offset);
  }
  const covered = new Set();
  for (const at of subtables) {
    const format = cmap.readUInt16BE(at);
    if (format === 4) {
      const segments = cmap.readUInt16BE(at + 6) / 2;
      const ends = at + 14;
      const starts = ends + 2 * segments + 2;
      const deltas = starts + 2 * segments;
      const rangeOffsets = deltas + 2 * segments;
      for (let s = 0; s < segments; s++) {
        const start = cmap.readUInt16BE(starts + 2 * s);
        const end = cmap.readUInt16BE(ends + 2 * s);
        const delta = cmap.readUInt16BE(deltas + 2 * s);
        const rangeOffset = cmap.readUInt16BE(rangeOffsets + 2 * s);
        for (let c = start; c <= end && c !== 0xffff; c++) {
          let glyph;
          if (rangeOffset === 0) {
            glyph = (c + delta) & 0xffff;
          } else {
            glyph = cmap.readUInt16BE(rangeOffsets + 2 * s + rangeOffset + 2 * (c - start));
            if (glyph !== 0) glyph = (glyph + delta) & 0xffff;
          }
          if (glyph !== 0) covered.add(c);
        }
      }
    } else if (format === 12) {
      const groups = cmap.readUInt32BE(at + 12);
      for (let g = 0; g < groups; g++) {
        const start = cmap.readUInt32BE(at + 16 + 12 * g);
        const end = cmap.readUInt32BE(at + 20 + 12 * g);
        const glyph = cmap.readUInt32BE(at + 24 + 12 * g);
        for (let c = start; c <= end; c++) if (glyph + (c - start) !== 0) covered.add(c);
      }
    }
  }
  return covered;
}
