// Cost of one frame in Chromium, where the pages draw it: skyAt (everything worked out for
// a city and a moment), paint from scratch (the canvas drawing with nothing kept, flushed to
// pixels by reading one back), and the live sky's whole draw (both, with the words), the same
// minute again and each a minute later, as the live sky repaints. Screens: 1440 × 900 points at
// pixel ratios 1 and 2, and a 3840 × 2160-pixel screen at ratio 2 (1920 × 1080 points) and 1.
// The floor beside them is one gradient filling the whole canvas. Wall-clock medians suffer
// when other work shares the machine, so the processor time the browser's processes spent
// per whole draw is reported beside them (Linux only).
//   node tools/bench/paint.mjs [--phases]
// --phases adds, per case, what one paint from scratch and one live minute's repaint do: the
// time of the background, the overlay and the labels (each flushed), and the canvas calls
// made, paths filled or stroked, full-canvas fills, read-backs and canvases created.
import { readdirSync, readFileSync } from 'node:fs';
import { serve, launch } from '../browser.mjs';
import { findCity, namedMoment } from '../render.mjs';

const SCREENS = [
  { width: 1440, height: 900, ratio: 1 },
  { width: 1440, height: 900, ratio: 2 },
  { width: 1920, height: 1080, ratio: 2 },
  { width: 3840, height: 2160, ratio: 1 },
];
// Night (nothing of the background changes from minute to minute), day (the sun's glow
// moves) and the golden hour (the sky's colours change).
const CASES = [
  { city: 'New York City,US', moment: 'midnight' },
  { city: 'Istanbul,TR', moment: 'noon' },
  { city: 'Cairo,EG', moment: 'golden' },
];
const PHASES = process.argv.includes('--phases');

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

/** Counts, in the page, the calls made on every 2D context and the canvases created. */
function installCounters() {
  const counts = {};
  window.canvasCounts = counts;
  const bump = (key, by = 1) => { counts[key] = (counts[key] ?? 0) + by; };
  const METHODS = ['fill', 'stroke', 'fillRect', 'clearRect', 'drawImage', 'fillText', 'clip', 'getImageData',
    'putImageData', 'createImageData', 'createLinearGradient', 'createRadialGradient', 'createPattern', 'lineTo'];
  for (const proto of [CanvasRenderingContext2D.prototype, globalThis.OffscreenCanvasRenderingContext2D?.prototype]) {
    if (!proto) continue;
    for (const name of METHODS) {
      const original = proto[name];
      proto[name] = function counted(...args) {
        bump(name);
        // A fill of a rectangle as large as the canvas, in its pixels.
        if (name === 'fillRect' || name === 'drawImage') {
          const t = this.getTransform();
          const [w, h] = name === 'fillRect' ? [args[2], args[3]] : [args.at(-2) ?? args[0].width, args.at(-1) ?? args[0].height];
          const width = name === 'drawImage' && args.length === 3 ? args[0].width : w * t.a;
          const height = name === 'drawImage' && args.length === 3 ? args[0].height : h * t.d;
          if (width * height >= 0.9 * this.canvas.width * this.canvas.height) bump('full-canvas');
        }
        return original.apply(this, args);
      };
    }
  }
  const Offscreen = globalThis.OffscreenCanvas;
  if (Offscreen) {
    globalThis.OffscreenCanvas = class extends Offscreen {
      constructor(width, height) { super(width, height); bump('new canvas'); }
    };
  }
  const createElement = Document.prototype.createElement;
  Document.prototype.createElement = function counted(name, ...rest) {
    if (String(name).toLowerCase() === 'canvas') bump('new canvas');
    return createElement.call(this, name, ...rest);
  };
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
    if (PHASES) await page.evaluate(installCounters);
    for (const c of CASES) {
      const city = findCity(c.city);
      const moment = namedMoment(city, c.moment);
      const r = await page.evaluate(async ([city, moment, phases]) => {
        const engine = await import('/sky/index.js');
        const painter = await import('/sky/paint/painter.js');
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
            fn(i + 3);
            times.push(performance.now() - t0);
          }
          times.sort((a, b) => a - b);
          return times[Math.floor(rounds / 2)];
        };
        const floor = median(() => {
          ctx.save();
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          const gradient = ctx.createLinearGradient(0, 0, 0, canvas.height);
          gradient.addColorStop(0, '#16233f');
          gradient.addColorStop(1, '#c9653f');
          ctx.fillStyle = gradient;
          ctx.fillRect(0, 0, canvas.width, canvas.height);
          ctx.restore();
          flush();
        });
        // Each call a minute later, so nothing is carried over from the call before.
        const skyAt = median((i) => engine.skyAt({ city, moment: moment + i * 60_000, showPrayerTimes: true, scenery, ...size }));
        const frame = engine.skyAt({ city, moment, showPrayerTimes: true, scenery, ...size });
        const paintOnly = median(() => { painter.paint(ctx, frame, words, { pixelRatio: devicePixelRatio }); flush(); });
        const whole = median(() => { sky.draw(); flush(); });
        const minute = median((i) => { sky.setMoment(moment + i * 60_000); flush(); });
        let next = 30;
        window.drawMany = (n, minutes) => {
          for (let i = 0; i < n; i++) {
            if (minutes) sky.setMoment(moment + (next++) * 60_000);
            else sky.draw();
            flush();
          }
        };
        let breakdown = null;
        if (phases) {
          const counted = (fn) => {
            const counts = window.canvasCounts;
            for (const key of Object.keys(counts)) delete counts[key];
            const t0 = performance.now();
            fn();
            flush();
            return { ms: performance.now() - t0, ...counts };
          };
          const later = engine.skyAt({ city, moment: moment + 100 * 60_000, showPrayerTimes: true, scenery, ...size });
          const options = { pixelRatio: devicePixelRatio };
          sky.setMoment(moment + 100 * 60_000);
          breakdown = {
            'scratch: background': counted(() => painter.drawBackground(ctx, later.scene, later.layout, options)),
            'scratch: overlay': counted(() => painter.drawOverlay(ctx, later.overlay, later.layout, options)),
            'scratch: labels': counted(() => painter.drawLabels(ctx, later.overlay, words, options)),
            'live: next minute': counted(() => sky.setMoment(moment + 101 * 60_000)),
            'live: same minute': counted(() => sky.draw()),
          };
        }
        return {
          floor, skyAt, paintOnly, whole, minute, breakdown, pixels: `${canvas.width}×${canvas.height}`,
          stars: frame.overlay.stars.reduce((n, g) => n + g.dots.length, 0), shapes: frame.overlay.landmark.length,
        };
      }, [city, moment, PHASES]);
      const cpu = [];
      for (const minutes of [false, true]) {
        const before = descendantsCpuMs();
        await page.evaluate(([n, m]) => window.drawMany(n, m), [CPU_DRAWS, minutes]);
        cpu.push((descendantsCpuMs() - before) / CPU_DRAWS);
      }
      const ms = (v) => v.toFixed(1).padStart(5);
      console.log(`${`${screen.width}×${screen.height} pt @${screen.ratio} (${r.pixels} px)`.padEnd(34)} ${c.city.split(',')[0].padEnd(14)} ${c.moment.padEnd(9)} `
        + `floor ${ms(r.floor)}  skyAt ${ms(r.skyAt)}  scratch paint ${ms(r.paintOnly)}  draw: same minute ${ms(r.whole)}, next ${ms(r.minute)} ms  `
        + `processor ${ms(cpu[0])} / ${ms(cpu[1])} ms/draw  (${r.shapes} shapes, ${r.stars} stars)`);
      for (const [name, counts] of Object.entries(r.breakdown ?? {})) {
        const { ms: time, ...calls } = counts;
        console.log(`    ${name.padEnd(20)} ${ms(time)} ms  ${Object.entries(calls).map(([k, v]) => `${k} ${v}`).join(', ')}`);
      }
    }
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
