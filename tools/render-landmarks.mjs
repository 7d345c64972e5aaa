// Draws the landmark art for review, without the rest of the engine: each skyline alone
// under its sky and over its ground (land or sea), coloured by the engine's own palette
// for a chosen height of the sun and painted by the engine's painter, in Debian's Chromium
// (tools/browser.mjs; LUMEIRA_CHROMIUM names another).
//
//   node tools/render-landmarks.mjs                 every landmark, day and night, and the
//                                                   contact sheet, into artifacts/landmarks/
//   node tools/render-landmarks.mjs london paris    only those
//   node tools/render-landmarks.mjs --out DIR ...   elsewhere
//
// Pictures: <name>-day.png and <name>-night.png (1440 x 900), <name>-strip.png (noon,
// golden hour, dusk and night side by side), pyramids-from-cairo-{day,night}.png (the
// Giza scene placed at its real direction from Cairo) and sheet.png (every landmark at
// the four times). The drawing page is tools/render/landmarks.html.
import { writeFile, mkdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { openPage, ROOT } from './browser.mjs';
import { DRAWN } from '../sky/scene/landmark.js';

/** The times of day the contact sheet shows: the sun's height and where it stands. */
export const TIMES = Object.freeze([
  { key: 'noon', label: 'noon', altitude: 20, sunAngle: 90, east: 0, west: 0 },
  { key: 'golden', label: 'golden hour', altitude: 4, sunAngle: 170, east: 0, west: 0 },
  { key: 'dusk', label: 'dusk', altitude: -4, sunAngle: null, east: 0, west: 0.6 },
  { key: 'night', label: 'night', altitude: -16, sunAngle: null, east: 0, west: 0.2 },
]);

/** Opens Chromium on the drawing page; call close() when done. */
export async function openRenderer() {
  const { page, errors, close } = await openPage('tools/render/landmarks.html');
  await page.waitForFunction(() => window.ready === true || null, null, { timeout: 20_000 }).catch(async () => {
    await close();
    throw new Error(`the drawing page did not start: ${errors.map(String).join('; ')}`);
  });
  const png = (dataUrl) => Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  return {
    page,
    /** One landmark at one time of day, as PNG bytes. */
    picture: async (name, time, { width = 1440, height = 900, city = null } = {}) =>
      png(await page.evaluate((o) => window.picture(o), { name, time, width, height, city })),
    /** The [r, g, b] colours at board points of one landmark at one time of day. */
    sample: (name, time, points, { city = null } = {}) =>
      page.evaluate((o) => window.sample(o), { name, time, points, city }),
    /** A grid: one row per landmark, one column per time of day, as PNG bytes. */
    sheet: async (names, times = TIMES, { width = 480, height = 300 } = {}) =>
      png(await page.evaluate((o) => window.sheet(o), { rows: names.map((name) => ({ name })), times, width, height })),
    close,
  };
}

/** Cairo as the city catalogue holds it: the pyramids stand at their real direction. */
export const CAIRO = Object.freeze({
  id: 360630, countryCode: 'EG', region: '11', location: { latitude: 30.0626, longitude: 31.2497 },
});

/** Renders the review pictures into a folder; gives the paths written. */
export async function renderAll(names, out) {
  await mkdir(out, { recursive: true });
  const renderer = await openRenderer();
  const written = [];
  const save = async (file, bytes) => {
    await writeFile(join(out, file), bytes);
    written.push(join(out, file));
  };
  try {
    const [noon, , , night] = TIMES;
    for (const name of names) {
      await save(`${name}-day.png`, await renderer.picture(name, noon));
      await save(`${name}-night.png`, await renderer.picture(name, night));
      await save(`${name}-strip.png`, await renderer.sheet([name], TIMES, { width: 720, height: 450 }));
    }
    if (names.includes('pyramids')) {
      await save('pyramids-from-cairo-day.png', await renderer.picture('pyramids', noon, { city: CAIRO }));
      await save('pyramids-from-cairo-night.png', await renderer.picture('pyramids', night, { city: CAIRO }));
    }
    await save('sheet.png', await renderer.sheet(names));
  } finally {
    await renderer.close();
  }
  return written;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let out = join(ROOT, 'artifacts', 'landmarks');
  const at = args.indexOf('--out');
  if (at >= 0) {
    out = args[at + 1];
    args.splice(at, 2);
  }
  const names = args.length > 0 ? args : DRAWN.filter((n) => existsSync(join(ROOT, 'sky', 'data', 'landmarks', n)));
  for (const name of names) if (!DRAWN.includes(name)) throw new Error(`not a drawn landmark: ${name}`);
  const written = await renderAll(names, out);
  console.log(`wrote ${written.length} pictures to ${out}`);
}
