#!/usr/bin/env node
// Pixel-by-pixel checks of the painter, in Chromium through the engine as the pages run it.
//
//   node tools/compare-pictures.mjs --folders before/ after/
//     every PNG of the first folder against the one of the same name in the second: how many
//     pixels differ and by how much at most, in any channel (0 to 255)
//   node tools/compare-pictures.mjs --live "London,GB@2026-06-21T00:00" [more …] \
//        [--size 720x450] [--ratio 1] [--minutes 1440]
//     one live sky painting minute after minute, each minute against the same frame painted
//     from scratch on a fresh canvas (city and start as render.mjs reads them)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { serve, launch } from './browser.mjs';
import { findCity, parseMoment } from './render.mjs';

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    folders: { type: 'boolean', default: false },
    live: { type: 'boolean', default: false },
    size: { type: 'string', default: '720x450' },
    ratio: { type: 'string', default: '1' },
    minutes: { type: 'string', default: '1440' },
  },
});
const [width, height] = values.size.split('x').map(Number);
const server = await serve();
const browser = await launch();
try {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: Number(values.ratio) });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await page.goto(`${server.url}tools/render/page.html`);
  await page.evaluate(() => window.fontsReady);
  if (values.folders) await compareFolders(page, positionals[0], positionals[1]);
  else if (values.live) await compareLive(page, positionals, Number(values.minutes));
  else throw new Error('Give --folders A B or --live CITY@START …');
} finally {
  await browser.close();
  await server.close();
}

async function compareFolders(page, first, second) {
  let files = 0;
  let differing = 0;
  let pixels = 0;
  let peak = 0;
  for (const name of readdirSync(first).filter((n) => n.endsWith('.png')).sort()) {
    const pngs = [first, second].map((folder) => readFileSync(join(folder, name)).toString('base64'));
    const r = await page.evaluate(async (data) => {
      const images = await Promise.all(data.map(async (b64) => createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob())));
      if (images[0].width !== images[1].width || images[0].height !== images[1].height) return { size: true };
      const read = (image) => {
        const canvas = new OffscreenCanvas(image.width, image.height);
        const ctx = canvas.getContext('2d');
        ctx.drawImage(image, 0, 0);
        return ctx.getImageData(0, 0, image.width, image.height).data;
      };
      const [a, b] = images.map(read);
      let count = 0;
      let most = 0;
      for (let i = 0; i < a.length; i += 4) {
        const d = Math.max(...[0, 1, 2, 3].map((k) => Math.abs(a[i + k] - b[i + k])));
        if (d > 0) count += 1;
        most = Math.max(most, d);
      }
      return { count, most };
    }, pngs);
    files += 1;
    if (r.size) throw new Error(`${name}: the two pictures differ in size`);
    if (r.count > 0) {
      differing += 1;
      console.log(`${name}: ${r.count} pixels differ, by ${r.most} at most`);
    }
    pixels += r.count;
    peak = Math.max(peak, r.most);
  }
  console.log(`${files} pictures, ${differing} differ; ${pixels} pixels differ, by ${peak} at most`);
}

async function compareLive(page, specs, minutes) {
  let frames = 0;
  let differing = 0;
  let peak = 0;
  for (const spec of specs) {
    const [query, when] = spec.split('@');
    const city = findCity(query);
    const start = parseMoment(city, when);
    const r = await page.evaluate(async ({ city, start, minutes }) => {
      const engine = await import('/sky/index.js');
      const { paint } = await import('/sky/paint/painter.js');
      const canvas = document.getElementById('sky');
      let words = null;
      const sky = engine.createSky(canvas, { city, moment: start, showPrayerTimes: true, onDraw: (_, w) => { words = w; } });
      await sky.update({});
      const ctx = canvas.getContext('2d');
      const scratch = document.createElement('canvas');
      const out = [];
      for (let i = 0; i < minutes; i++) {
        const frame = i === 0 ? sky.frame() : sky.setMoment(start + i * 60_000);
        const live = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        scratch.width = canvas.width;
        scratch.height = canvas.height;
        const sctx = scratch.getContext('2d');
        sctx.setTransform(ctx.getTransform());
        paint(sctx, frame, words, { pixelRatio: devicePixelRatio });
        const fresh = sctx.getImageData(0, 0, scratch.width, scratch.height).data;
        let count = 0;
        let most = 0;
        for (let k = 0; k < live.length; k++) {
          const d = Math.abs(live[k] - fresh[k]);
          if (d > 0) count += 1;
          most = Math.max(most, d);
        }
        if (count > 0) out.push({ minute: i, count, most });
      }
      sky.stop();
      return out;
    }, { city, start, minutes });
    const most = Math.max(0, ...r.map((m) => m.most));
    console.log(`${spec}: ${r.length} of ${minutes} minutes differ${r.length ? ` (first at minute ${r[0].minute}), by ${most} at most` : ''}`);
    frames += minutes;
    differing += r.length;
    peak = Math.max(peak, most);
  }
  console.log(`${frames} frames, ${differing} differ, by ${peak} at most`);
}
