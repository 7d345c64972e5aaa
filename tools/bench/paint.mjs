// Cost of one frame in Chromium, where the pages draw it: skyAt (everything worked out for
// a city and a moment), paint (the canvas drawing, flushed to pixels by reading one back),
// and the live sky's whole draw (both, with the words). Screens: 1440 × 900 points at pixel
// ratios 1 and 2, and a 3840 × 2160-pixel screen at ratio 2 (1920 × 1080 points) and 1.
// Wall-clock medians suffer when other work shares the machine, so the processor time the
// browser's processes spent per whole draw is reported beside them (Linux only).
//   node tools/bench/paint.mjs
import { readdirSync, readFileSync } from 'node:fs';
import { serve, launch } from '../browser.mjs';
import { findCity, namedMoment } from '../render.mjs';

const SCREENS = [
  { width: 1440, height: 900, ratio: 1 },
  { width: 1440, height: 900, ratio: 2 },
  { width: 1920, height: 1080, ratio: 2 },
  { width: 3840, height: 2160, ratio: 1 },
];
const CASES = [
  { city: 'New York City,US', moment: 'midnight' },
  { city: 'Cairo,EG', moment: 'golden' },
];

/** Processor time, in ms, spent so far by every process descended from this one. */
function descendantsCpuMs() {
  const stats = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      stats.push({ pid: Number(name), ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // The process ended while being read.
    }
  }
  const mine = new Set([process.pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const s of stats) if (!mine.has(s.pid) && mine.has(s.ppid)) { mine.add(s.pid); grew = true; }
  }
  mine.delete(process.pid);
  // Linux counts in clock ticks of 10 ms.
  return stats.filter((s) => mine.has(s.pid)).reduce((sum, s) => sum + s.ticks * 10, 0);
}

const CPU_DRAWS = 40;
const server = await serve();
const browser = await launch();
try {
  for (const screen of SCREENS) {
    const context = await browser.newContext({
      viewport: { width: screen.width, height: screen.height }, deviceScaleFactor: screen.ratio,
    });
    const page = await context.newPage();
    await page.goto(`${server.url}tools/render/page.html`);
    await page.evaluate(() => window.fontsReady);
    for (const c of CASES) {
      const city = findCity(c.city);
      const moment = namedMoment(city, c.moment);
      const r = await page.evaluate(async ([city, moment]) => {
        const engine = await import('/sky/index.js');
        const { paint } = await import('/sky/paint/painter.js');
        const canvas = document.getElementById('sky');
        const sky = engine.createSky(canvas, { city, moment, showPrayerTimes: true });
        await sky.update({});
        const scenery = sky.frame().scene.scenery;
        const ctx = canvas.getContext('2d');
        const flush = () => ctx.getImageData(0, 0, 1, 1);
        const words = engine.makeWords('en', city.timeZone);
        const size = { width: sky.frame().layout.width, height: sky.frame().layout.height };
        const median = (fn, rounds = 21) => {
          for (let i = 0; i < 3; i++) fn(i);
          const times = [];
          for (let i = 0; i < rounds; i++) {
            const t0 = performance.now();
            fn(i);
            times.push(performance.now() - t0);
          }
          times.sort((a, b) => a - b);
          return times[Math.floor(rounds / 2)];
        };
        // Each call a minute later, so nothing is carried over from the call before.
        const skyAt = median((i) => engine.skyAt({ city, moment: moment + i * 60_000, showPrayerTimes: true, scenery, ...size }));
        const frame = engine.skyAt({ city, moment, showPrayerTimes: true, scenery, ...size });
        const paintOnly = median(() => { paint(ctx, frame, words, { pixelRatio: devicePixelRatio }); flush(); });
        const whole = median(() => { sky.draw(); flush(); });
        window.drawMany = (n) => { for (let i = 0; i < n; i++) { sky.draw(); flush(); } };
        return {
          skyAt, paintOnly, whole, pixels: `${canvas.width}×${canvas.height}`,
          stars: frame.overlay.stars.reduce((n, g) => n + g.dots.length, 0), shapes: frame.overlay.landmark.length,
        };
      }, [city, moment]);
      const before = descendantsCpuMs();
      await page.evaluate((n) => window.drawMany(n), CPU_DRAWS);
      const cpu = (descendantsCpuMs() - before) / CPU_DRAWS;
      console.log(`${`${screen.width}×${screen.height} pt @${screen.ratio} (${r.pixels} px)`.padEnd(34)} ${c.city.split(',')[0].padEnd(14)} ${c.moment.padEnd(9)} `
        + `skyAt ${r.skyAt.toFixed(2).padStart(6)} ms  paint ${r.paintOnly.toFixed(2).padStart(6)} ms  whole draw ${r.whole.toFixed(2).padStart(6)} ms  `
        + `processor ${cpu.toFixed(1).padStart(5)} ms/draw  (${r.shapes} shapes, ${r.stars} stars)`);
    }
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
