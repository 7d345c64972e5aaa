// Packs the served tree (pages, styles, scripts, the engine, vendor files, data, fonts,
// the icons) for linking into the executable: every file is compressed with Brotli,
// the compressed bytes are joined into one blob and a C++ table gives each file's path,
// place in the blob, compressed size and original size. With --stored, files are stored as
// they are (both sizes equal), for a build without a Brotli decoder.
//
//   node tools/pack-assets.mjs <source root> <output folder> [overlay folder] [--stored]
//
// A file of the overlay folder (laid out like the source root: desktop/endpoints.js) is
// packed in place of the source file at the same path, or added. The build makes its
// configured files there, so that it never writes into the source tree and two build
// folders with different settings never share a file.
//
// Outputs are rewritten only when their content changes, so an unchanged tree does not
// relink the executable.
import { readdirSync, readFileSync, writeFileSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { fileURLToPath } from 'node:url';

/** Folders of the served tree, relative to the source root. */
export const SERVED_ROOTS = ['desktop', 'sky', 'fonts', 'icons'];

/** Files that live in the served folders but are never served. */
function isServed(path) {
  const name = path.split('/').pop();
  return !name.startsWith('.') && !name.endsWith('.md') && !name.endsWith('.map');
}

/** Every served path (with forward slashes), sorted so the table is stable. */
export function servedPaths(root) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) {
        const path = relative(root, full).split(sep).join('/');
        if (isServed(path)) out.push(path);
      }
    }
  };
  for (const top of SERVED_ROOTS) {
    if (existsSync(join(root, top)) && statSync(join(root, top)).isDirectory()) walk(join(root, top));
  }
  return out.sort();
}

function writeIfChanged(path, content) {
  if (existsSync(path) && readFileSync(path).equals(Buffer.from(content))) return;
  writeFileSync(path, content);
}

function cString(s) {
  return '"' + s.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
}

/**
 * Every served path, each with the file it is read from: the overlay's when it has one.
 * @param {string} root
 * @param {string} [overlay]
 * @returns {Array<[string, string]>} [served path, file], sorted by path
 */
export function servedFiles(root, overlay) {
  const files = new Map(servedPaths(root).map((path) => [path, join(root, path)]));
  if (overlay) for (const path of servedPaths(overlay)) files.set(path, join(overlay, path));
  return [...files].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

export function pack(root, outDir, overlay, { stored = false } = {}) {
  mkdirSync(outDir, { recursive: true });
  const parts = [];
  const rows = [];
  let offset = 0;
  for (const [path, file] of servedFiles(root, overlay)) {
    const raw = readFileSync(file);
    const packed = stored
      ? raw
      : brotliCompressSync(raw, {
          params: {
            [constants.BROTLI_PARAM_QUALITY]: 11,
            [constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
          },
        });
    rows.push(`    {${cString(path)}, ${offset}u, ${packed.length}u, ${raw.length}u},`);
    parts.push(packed);
    offset += packed.length;
  }
  writeIfChanged(join(outDir, 'assets.bin'), Buffer.concat(parts));
  writeIfChanged(
    join(outDir, 'assets_table.inc'),
    '// Made by tools/pack-assets.mjs: path, offset, compressed size, original size.\n' +
      rows.join('\n') + '\n',
  );
  return rows.length;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const stored = args.includes('--stored');
  const [root, outDir, overlay] = args.filter((a) => a !== '--stored');
  if (!root || !outDir || args.some((a) => a.startsWith('--') && a !== '--stored')) {
    console.error('usage: node tools/pack-assets.mjs <source root> <output folder> [overlay folder] [--stored]');
    process.exit(2);
  }
  pack(root, outDir, overlay, { stored });
}
