// Packs PNG pictures into one .ico file, each picture an entry of its own size, stored as
// PNG (which Windows reads in icon files since Vista).
//   node tools/windows/make-ico.mjs <out.ico> <picture.png>...
import { readFileSync, writeFileSync, renameSync } from "node:fs";

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** The width and height from a PNG's header chunk; throws when the file is not a PNG. */
function pngSize(bytes, name) {
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(PNG_SIGNATURE) ||
      bytes.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error(`${name} is not a PNG file`);
  }
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  // An icon directory entry holds 1 … 256, with 0 meaning 256.
  if (width < 1 || width > 256 || height < 1 || height > 256) {
    throw new Error(`${name} is ${width} × ${height}: icon pictures are 1 to 256 pixels a side`);
  }
  return { width, height };
}

const [out, ...inputs] = process.argv.slice(2);
if (!out || inputs.length === 0) {
  console.error("usage: make-ico.mjs <out.ico> <picture.png>...");
  process.exit(2);
}
const pictures = inputs.map((name) => {
  const bytes = readFileSync(name);
  return { name, bytes, ...pngSize(bytes, name) };
});
pictures.sort((a, b) => a.width - b.width);

// ICONDIR (6 bytes), one ICONDIRENTRY (16 bytes) per picture, then the pictures.
const header = Buffer.alloc(6 + 16 * pictures.length);
header.writeUInt16LE(0, 0);  // reserved
header.writeUInt16LE(1, 2);  // 1: icon
header.writeUInt16LE(pictures.length, 4);
let offset = header.length;
pictures.forEach((p, i) => {
  const at = 6 + 16 * i;
  header.writeUInt8(p.width & 0xff, at);
  header.writeUInt8(p.height & 0xff, at + 1);
  header.writeUInt8(0, at + 2);  // no palette
  header.writeUInt8(0, at + 3);
  header.writeUInt16LE(1, at + 4);   // planes
  header.writeUInt16LE(32, at + 6);  // bits per pixel
  header.writeUInt32LE(p.bytes.length, at + 8);
  header.writeUInt32LE(offset, at + 12);
  offset += p.bytes.length;
});
// Written under a temporary name first, so that a failed run never leaves a partial file that
// the next build would take as made.
writeFileSync(`${out}.part`, Buffer.concat([header, ...pictures.map((p) => p.bytes)]));
renameSync(`${out}.part`, out);
