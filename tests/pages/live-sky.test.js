// The live sky in a real browser, on Playwright's controlled clock: when it paints, at
// which pixel ratio, and which scenery wins when loads race.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { serve, launch } from '../../tools/browser.mjs';
import { cityFromRow, unpackCatalogue } from '../../sky/core/cities.js';

const rows = unpackCatalogue(JSON.parse(readFileSync(new URL('../../sky/data/cities.json', import.meta.url), 'utf8')));
const city = (name, country) => cityFromRow(rows.find((r) => r[1].split('|')[0] === name && r[3] === country));
const cairo = city('Cairo', 'EG');
const london = city('London', 'GB');

const serverReady = serve();
const browserReady = launch();
after(async () => {
  await (await browserReady).close();
  await (await serverReady).close();
});

/** A fresh page with the render canvas, the clock installed at a moment and paused there. */
async function livePage({ at, viewport = { width: 320, height: 200 }, deviceScaleFactor = 1, routes } = {}) {
  const browser = await browserReady;
  const server = await serverReady;
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (routes) await routes(page);
  // The clock runs in real time until it is paused: installed well before the moment, so that
  // however slowly a loaded machine opens the page, pausing moves it forward, never back.
  if (at !== undefined) await page.clock.install({ time: at - 10 * 60_000 });
  await page.goto(`${server.url}tools/render/page.html`);
  await page.evaluate(() => window.fontsReady);
  if (at !== undefined) await page.clock.pauseAt(at);
  // The sky under test, with every paint noted as the clock time it happened at.
  await page.evaluate(async () => {
    const engine = await import('/sky/index.js');
    window.engine = engine;
    window.paints = [];
    window.makeSky = (options) => engine.createSky(document.getElementById('sky'), {
      ...options,
      onDraw: (frame) => window.paints.push({ at: Date.now(), moment: frame.moment, scenery: frame.scene.scenery }),
    });
  });
  return { page, context, errors };
}

const paintTimes = (page) => page.evaluate(() => window.paints.map((p) => new Date(p.at).toISOString()));

test('the live sky paints at once, then 50 ms past every whole minute; hidden, it waits', async () => {
  const { page, context, errors } = await livePage({ at: Date.parse('2025-03-12T10:15:20.000Z') });
  await page.evaluate(async (c) => {
    window.sky = window.makeSky({ city: c, scene: 'desert' });
    await window.sky.start();
  }, cairo);
  assert.deepEqual(await paintTimes(page), ['2025-03-12T10:15:20.000Z']);
  await page.clock.runFor(40_049);
  assert.equal((await paintTimes(page)).length, 1, 'nothing before 10:16:00.050');
  await page.clock.runFor(1);
  assert.deepEqual((await paintTimes(page)).slice(1), ['2025-03-12T10:16:00.050Z']);
  await page.clock.runFor(60_000);
  assert.deepEqual((await paintTimes(page)).slice(1), ['2025-03-12T10:16:00.050Z', '2025-03-12T10:17:00.050Z']);

  // Hidden: no timer at all. Shown again: a paint at once, and the minute timer again.
  await page.evaluate(() => {
    window.visibility = 'hidden';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => window.visibility });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.clock.runFor(5 * 60_000 + 10_000);
  assert.equal((await paintTimes(page)).length, 3, 'no paint while hidden');
  await page.evaluate(() => {
    window.visibility = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.clock.runFor(60_000);
  assert.deepEqual((await paintTimes(page)).slice(3), ['2025-03-12T10:22:10.050Z', '2025-03-12T10:23:00.050Z']);

  // Stopped: the timer goes, the last frame stays, setters still paint once.
  await page.evaluate(() => window.sky.stop());
  await page.clock.runFor(3 * 60_000);
  assert.equal((await paintTimes(page)).length, 5);
  assert.equal(await page.evaluate(() => window.sky.frame() !== null), true);
  await page.evaluate(() => window.sky.setLanguage('ar'));
  await page.clock.runFor(3 * 60_000);
  assert.equal((await paintTimes(page)).length, 6);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a fixed moment runs no timer; setMoment(null) returns to the live time and the timer', async () => {
  const start = Date.parse('2025-03-12T10:15:20.000Z');
  const fixed = Date.parse('2025-03-12T02:00:00.000Z');
  const { page, context } = await livePage({ at: start });
  await page.evaluate(async ([c, m]) => {
    window.sky = window.makeSky({ city: c, scene: 'desert', moment: m });
    await window.sky.start();
  }, [cairo, fixed]);
  await page.clock.runFor(10 * 60_000);
  const paints = await page.evaluate(() => window.paints);
  assert.equal(paints.length, 1);
  assert.equal(paints[0].moment, fixed);

  await page.evaluate((m) => window.sky.setMoment(m), fixed + 3_600_000);
  await page.clock.runFor(10 * 60_000);
  assert.equal(await page.evaluate(() => window.paints.length), 2, 'another fixed moment: still no timer');

  await page.evaluate(() => window.sky.setMoment(null));
  const live = await page.evaluate(() => window.paints.at(-1));
  assert.equal(live.moment, start + 20 * 60_000);
  await page.clock.runFor(40_050);
  assert.deepEqual((await paintTimes(page)).slice(3), ['2025-03-12T10:36:00.050Z']);
  await context.close();
});

test('two quick setCity calls where the first city\'s landmark loads last show the second city\'s', async () => {
  let releasePyramids;
  const pyramidsHeld = new Promise((resolve) => { releasePyramids = resolve; });
  const { page, context, errors } = await livePage({
    routes: (p) => p.route('**/sky/data/landmarks/pyramids', async (route) => {
      await pyramidsHeld;
      await route.continue();
    }),
  });
  const result = await page.evaluate(async ([first, second]) => {
    const sky = window.makeSky({});
    const cairoLoad = sky.setCity(first);
    await sky.setCity(second);
    const afterLondon = window.paints.map((p) => p.scenery.landmark?.name ?? p.scenery.kind);
    window.releaseCairo = cairoLoad;
    return { afterLondon, frameCity: sky.frame().city.name };
  }, [cairo, london]);
  assert.deepEqual(result.afterLondon, ['london']);
  assert.equal(result.frameCity, 'London');
  releasePyramids();
  const late = await page.evaluate(async () => {
    await window.releaseCairo;
    return window.paints.map((p) => p.scenery.landmark?.name ?? p.scenery.kind);
  });
  // Cairo's load finished last and was dropped: every paint since shows London's scenery.
  assert.ok(late.every((name) => name === 'london'), late.join());
  assert.deepEqual(errors, []);
  await context.close();
});

test('a canvas of no laid-out size paints nothing and keeps its pixel size', async () => {
  const { page, context } = await livePage();
  const result = await page.evaluate((c) => {
    const canvas = document.getElementById('sky');
    const sky = window.makeSky({ city: c, scene: 'desert' });
    const outcomes = [];
    for (const style of ['width: 0; height: 0', 'width: 300px; height: 0', 'display: none']) {
      canvas.setAttribute('style', style);
      outcomes.push({ frame: sky.draw(), width: canvas.width, height: canvas.height });
    }
    canvas.removeAttribute('style');
    const shown = sky.draw();
    return { outcomes, paints: window.paints.length, shown: shown !== null, size: [canvas.width, canvas.height] };
  }, cairo);
  for (const o of result.outcomes) assert.deepEqual(o, { frame: null, width: 300, height: 150 });
  assert.equal(result.paints, 1);
  assert.ok(result.shown);
  assert.deepEqual(result.size, [320, 200]);
  await context.close();
});

test('a pixel ratio of 4 paints at 3; the canvas is resized only when its pixel size changes', async () => {
  const { page, context } = await livePage({ deviceScaleFactor: 4, viewport: { width: 200, height: 120 } });
  const result = await page.evaluate((c) => {
    const canvas = document.getElementById('sky');
    const own = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, 'width');
    let assigned = 0;
    Object.defineProperty(canvas, 'width', {
      get() { return own.get.call(this); },
      set(v) { assigned += 1; own.set.call(this, v); },
    });
    const sky = window.makeSky({ city: c, scene: 'desert' });
    const frame = sky.draw();
    sky.draw();
    sky.draw();
    const transform = canvas.getContext('2d').getTransform();
    return {
      ratio: window.devicePixelRatio, size: [canvas.width, canvas.height], points: [frame.layout.width, frame.layout.height],
      assigned, transform: [transform.a, transform.d],
    };
  }, cairo);
  assert.equal(result.ratio, 4);
  assert.deepEqual(result.points, [200, 120]);
  assert.deepEqual(result.size, [600, 360]);
  assert.deepEqual(result.transform, [3, 3]);
  assert.equal(result.assigned, 1, 'assigned once, on the first paint');
  await context.close();
});

test('a size change repaints once, 150 ms after the size stops changing', async () => {
  const { page, context } = await livePage({ at: Date.parse('2025-03-12T10:15:20.000Z') });
  await page.evaluate(async (c) => {
    window.sky = window.makeSky({ city: c, scene: 'desert' });
    await window.sky.start();
    // A second watcher on the same canvas, made after the sky's: size reports reach every
    // watcher at the same rendering step, in the order they were made.
    window.seenWidths = [];
    new ResizeObserver((entries) => window.seenWidths.push(entries.at(-1).contentRect.width))
      .observe(document.getElementById('sky'));
  }, cairo);
  const reported = async (width) => {
    for (let i = 0; i < 500; i++) {
      if ((await page.evaluate(() => window.seenWidths.at(-1))) === width) return;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.fail(`no size report of ${width}`);
  };
  for (const width of [300, 280, 260]) {
    await page.evaluate((w) => { document.getElementById('sky').style.width = `${w}px`; }, width);
    // The size watcher reports at the browser's next rendering step, in real time.
    await reported(width);
    await page.clock.runFor(100);
  }
  assert.deepEqual(await paintTimes(page), ['2025-03-12T10:15:20.000Z'], 'nothing while the size keeps changing');
  // The last report came 100 ms ago on the page's clock.
  await page.clock.runFor(49);
  assert.equal(await page.evaluate(() => window.paints.length), 1);
  await page.clock.runFor(1);
  const paints = await page.evaluate(() => window.paints.length);
  assert.equal(paints, 2);
  assert.equal(await page.evaluate(() => window.sky.frame().layout.width), 260);
  await context.close();
});

test('a failed scenery load keeps the scenery there was, still paints, and reaches the caller', async () => {
  const { page, context } = await livePage({
    at: Date.parse('2025-03-12T10:15:20.000Z'),
    routes: (p) => p.route('**/sky/data/landmarks/london', (route) => route.fulfill({ status: 500, body: 'no' })),
  });
  const result = await page.evaluate(async ([first, second]) => {
    const sky = window.makeSky({ city: first });
    await sky.start();
    let error = null;
    try {
      await sky.setCity(second);
    } catch (e) {
      error = e.message;
    }
    const { scenery } = sky.frame().scene;
    return { error, city: sky.frame().city.name, scenery: scenery.landmark?.name, paints: window.paints.length };
  }, [cairo, london]);
  assert.equal(result.error, 'Could not read the landmark art (500)');
  assert.equal(result.city, 'London');
  assert.equal(result.scenery, 'pyramids', 'the scenery loaded before stays');
  assert.equal(result.paints, 2);
  await page.clock.runFor(40_050);
  assert.equal(await page.evaluate(() => window.paints.length), 3, 'the minute timer still runs');
  await context.close();
});
