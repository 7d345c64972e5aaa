// The painter in a real browser: Debian's Chromium through playwright-core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../tools/browser.mjs';
import { findCity, parseMoment } from '../../tools/render.mjs';

let session;
before(async () => {
  session = await openPage('tools/render/page.html', { viewport: { width: 360, height: 225 } });
  await session.page.evaluate(() => window.fontsReady);
});
after(async () => session?.close());

test('the grain tile drawn by the browser holds the fixed grey values, the same on two pages', async () => {
  const readTile = (page) => page.evaluate(async () => {
    const { grainTile } = await import('/sky/paint/grain.js');
    const tile = grainTile();
    const data = tile.getContext('2d').getImageData(0, 0, tile.width, tile.height).data;
    const grey = [];
    let opaque = true;
    for (let i = 0; i < data.length; i += 4) {
      grey.push(data[i]);
      opaque &&= data[i] === data[i + 1] && data[i] === data[i + 2] && data[i + 3] === 255;
    }
    return { width: tile.width, height: tile.height, grey, opaque };
  });
  const first = await readTile(session.page);
  assert.equal(first.width, 128);
  assert.equal(first.height, 128);
  assert.ok(first.opaque, 'grey and fully opaque');
  assert.deepEqual(first.grey.slice(0, 12), [48, 146, 150, 158, 172, 94, 137, 51, 19, 139, 165, 122]);
  const other = await session.context.newPage();
  await other.goto(session.url + 'tools/render/page.html');
  const second = await readTile(other);
  await other.close();
  assert.deepEqual(second.grey, first.grey);
});

test('the background\'s pixels: sky stops at top and horizon, the land below, the grain faint', async () => {
  const result = await session.page.evaluate(async () => {
    const { appearance } = await import('/sky/scene/palette.js');
    const { makeLayout } = await import('/sky/scene/layout.js');
    const { drawBackground } = await import('/sky/paint/painter.js');
    const canvas = document.getElementById('sky');
    canvas.width = 720;
    canvas.height = 450;
    const ctx = canvas.getContext('2d');
    ctx.setTransform(0.5, 0, 0, 0.5, 0, 0);
    const look = appearance(30);
    const scene = { appearance: look, sunAngleDegrees: null, eastGlowAlpha: 0, westGlowAlpha: 0, sunAltitudeDegrees: 30 };
    const pixel = (x, y) => [...ctx.getImageData(x, y, 1, 1).data];
    const spread = (y) => {
      const row = ctx.getImageData(0, y, 720, 1).data;
      let lo = 255;
      let hi = 0;
      for (let i = 0; i < row.length; i += 4) { lo = Math.min(lo, row[i]); hi = Math.max(hi, row[i]); }
      return hi - lo;
    };
    drawBackground(canvas, scene, makeLayout(1440, 900, 400), { grain: false });
    const plain = { top: pixel(360, 0), thirdStop: pixel(360, 262), land: pixel(360, 420), spread: spread(2) };
    drawBackground(canvas, scene, makeLayout(1440, 900, 400));
    return { plain, grained: { top: pixel(360, 0), spread: spread(2) }, stops: look.skyStops, land: look.land };
  });
  const byte = (c) => [c.red, c.green, c.blue].map((v) => Math.round(v * 255));
  const near = (a, b, tolerance, what) => a.slice(0, 3).forEach((v, i) =>
    assert.ok(Math.abs(v - b[i]) <= tolerance, `${what}: ${a} vs ${b}`));
  near(result.plain.top, byte(result.stops[0]), 1, 'top of the sky');
  near(result.plain.thirdStop, byte(result.stops[2]), 2, 'the third stop at board y 525');
  assert.ok(result.plain.spread <= 1, `a row of plain sky is even (gradients may dither by a level): ${result.plain.spread}`);
  assert.ok(result.plain.land[2] < 90, `the land is dark: ${result.plain.land}`);
  // The grain moves pixels by a few levels at most, but it does move them.
  near(result.grained.top, result.plain.top, 6, 'grain is faint');
  assert.ok(result.grained.spread > result.plain.spread && result.grained.spread <= 12, `grain spread ${result.grained.spread}`);
});

test('the grain laid in device-pixel blocks matches the repeating pattern, at pixel ratios 1, 2 and 3', async () => {
  const result = await session.page.evaluate(async () => {
    const { appearance } = await import('/sky/scene/palette.js');
    const { makeLayout } = await import('/sky/scene/layout.js');
    const { drawBackground } = await import('/sky/paint/painter.js');
    const scene = { appearance: appearance(-3), sunAngleDegrees: 170, eastGlowAlpha: 0, westGlowAlpha: 0.4, sunAltitudeDegrees: -3 };
    const layout = makeLayout(300, 200, 400);
    const draw = (ratio, hideTransform, grain = true) => {
      const canvas = document.createElement('canvas');
      canvas.width = 300 * ratio;
      canvas.height = 200 * ratio;
      const ctx = canvas.getContext('2d');
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      // A context that cannot tell its transform takes the pattern.
      const target = hideTransform ? new Proxy(ctx, {
        get: (c, key) => (key === 'getTransform' ? undefined : typeof c[key] === 'function' ? c[key].bind(c) : c[key]),
        set: (c, key, value) => { c[key] = value; return true; },
      }) : ctx;
      drawBackground(target, scene, layout, { grain });
      return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    };
    // How the grain moved each pixel (red, green and blue summed) against the plain picture.
    const moved = (a, plain) => {
      const d = new Float64Array(a.length / 4);
      for (let i = 0; i < d.length; i++) d[i] = a[4 * i] + a[4 * i + 1] + a[4 * i + 2] - plain[4 * i] - plain[4 * i + 1] - plain[4 * i + 2];
      return d;
    };
    const correlation = (x, y) => {
      const n = x.length;
      const mx = x.reduce((s, v) => s + v, 0) / n;
      const my = y.reduce((s, v) => s + v, 0) / n;
      let sxy = 0;
      let sxx = 0;
      let syy = 0;
      for (let i = 0; i < n; i++) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) ** 2;
        syy += (y[i] - my) ** 2;
      }
      return sxy / Math.sqrt(sxx * syy);
    };
    const out = [];
    for (const ratio of [1, 2, 3]) {
      const plain = draw(ratio, false, false);
      const blocks = moved(draw(ratio, false), plain);
      const pattern = moved(draw(ratio, true), plain);
      // The same grain one tile pixel to the right, to show what out of step looks like.
      const shifted = pattern.map((_, i) => pattern[i - ratio] ?? 0);
      out.push({ ratio, together: correlation(blocks, pattern), apart: correlation(blocks, shifted) });
    }
    return out;
  });
  // The two ways blend through different pipelines and may round a level apart here and
  // there, but the grain itself must fall on the same pixels.
  for (const { ratio, together, apart } of result) {
    assert.ok(together > 0.8, `ratio ${ratio}: blocks and pattern move the same pixels (${together})`);
    assert.ok(Math.abs(apart) < 0.3, `ratio ${ratio}: shifted grain does not (${apart})`);
  }
});

test('the sky bands meet without a seam at any pixel ratio', async () => {
  const worst = await session.page.evaluate(async () => {
    const { appearance } = await import('/sky/scene/palette.js');
    const { makeLayout } = await import('/sky/scene/layout.js');
    const { drawBackground } = await import('/sky/paint/painter.js');
    const out = [];
    for (const ratio of [1, 1.25, 2]) {
      for (const altitude of [30, 3, -3, -10]) {
        const layout = makeLayout(1000, 777, 400);
        const canvas = document.createElement('canvas');
        canvas.width = Math.round(1000 * ratio);
        canvas.height = Math.round(777 * ratio);
        const ctx = canvas.getContext('2d');
        ctx.setTransform(canvas.width / 1000, 0, 0, canvas.height / 777, 0, 0);
        const scene = { appearance: appearance(altitude), sunAngleDegrees: null, eastGlowAlpha: 0, westGlowAlpha: 0, sunAltitudeDegrees: altitude };
        drawBackground(ctx, scene, layout, { grain: false });
        // A column of sky down to just above the ridge: a seam would be a kink or a bump,
        // a large second difference between neighbouring rows.
        const column = ctx.getImageData(5, 0, 1, Math.round(layout.horizonY * 0.96 * ratio)).data;
        let kink = 0;
        for (let y = 2; y < column.length / 4; y++) {
          for (let k = 0; k < 3; k++) {
            kink = Math.max(kink, Math.abs(column[4 * y + k] - 2 * column[4 * (y - 1) + k] + column[4 * (y - 2) + k]));
          }
        }
        out.push(kink);
      }
    }
    return Math.max(...out);
  });
  assert.ok(worst <= 4, `largest kink ${worst}`);
});

/**
 * A frame painted twice, with and without what the sky part of the overlay draws (stars,
 * moon, path, sky marks, sun), compared pixel by pixel inside the buildings: a pixel there
 * is one the landmark's own silhouette covers whole, as do the eight round it.
 */
async function skyThroughBuildings(query, when, ratio = 1) {
  const city = findCity(query);
  const moment = parseMoment(city, when);
  return session.page.evaluate(async ({ city, moment, ratio }) => {
    const engine = await import('/sky/index.js');
    const { drawBackground, drawOverlay } = await import('/sky/paint/painter.js');
    const frame = engine.skyAt({ city, moment, showPrayerTimes: true, scenery: await engine.loadScenery(city) });
    const { overlay, layout, scene } = frame;
    const width = layout.width * ratio;
    const height = layout.height * ratio;
    const context = () => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d');
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      return ctx;
    };
    const draw = (o) => {
      const ctx = context();
      drawBackground(ctx, scene, layout);
      drawOverlay(ctx, o, layout);
      return ctx.getImageData(0, 0, width, height).data;
    };
    const withSky = draw(overlay);
    const bare = draw({ ...overlay, stars: [], moon: null, sun: null, skyPath: null, marks: overlay.marks.filter((m) => m.isOnLand) });
    const mask = context();
    mask.fillStyle = '#fff';
    for (const outline of overlay.landmark) {
      mask.beginPath();
      outline.forEach((p, i) => (i === 0 ? mask.moveTo(p.x, p.y) : mask.lineTo(p.x, p.y)));
      mask.fill();
    }
    const covered = mask.getImageData(0, 0, width, height).data;
    const within = (x, y) => [-1, 0, 1].every((dy) => [-1, 0, 1].every((dx) =>
      covered[4 * ((y + dy) * width + x + dx) + 3] === 255));
    const moon = overlay.moon;
    const onMoon = (x, y, margin = 0) => moon !== null
      && Math.hypot((x + 0.5) / ratio - moon.centre.x, (y + 0.5) / ratio - moon.centre.y) < moon.radius - margin;
    let showing = 0;
    let moonInSky = 0;
    for (let i = 0; i < withSky.length; i += 4) {
      if (![0, 1, 2].some((k) => withSky[i + k] !== bare[i + k])) continue;
      const x = (i / 4) % width;
      const y = Math.floor(i / 4 / width);
      if (within(x, y)) showing += 1;
      else if (onMoon(x, y)) moonInSky += 1;
    }
    let moonBehind = 0;
    if (moon) {
      for (let y = Math.floor((moon.centre.y - moon.radius) * ratio); y <= (moon.centre.y + moon.radius) * ratio; y++) {
        for (let x = Math.floor((moon.centre.x - moon.radius) * ratio); x <= (moon.centre.x + moon.radius) * ratio; x++) {
          if (onMoon(x, y, 1) && within(x, y)) moonBehind += 1;
        }
      }
    }
    return {
      showing, moonInSky, moonBehind,
      seeThrough: overlay.landmarkColours.filter((c) => c?.alpha < 1).length,
      stars: overlay.stars.flatMap((g) => g.dots).length,
    };
  }, { city, moment, ratio });
}

test('no sky object shows through a see-through building: London in June with the moon low behind it', async () => {
  // At 13:10 on 21 June 2026 the moon stands 3.5 degrees high in the east, behind the
  // translucent towers of the City; the dotted path runs down behind the Shard.
  const result = await skyThroughBuildings('London,GB', '2026-06-21T13:10');
  assert.ok(result.seeThrough > 100, `${result.seeThrough} see-through shapes`);
  assert.ok(result.moonBehind > 300, `the moon stands behind the buildings over ${result.moonBehind} pixels`);
  assert.equal(result.showing, 0, 'no pixel inside a building shows anything of the sky\'s objects');
  assert.ok(result.moonInSky > 50, `between the buildings the moon shows (${result.moonInSky} pixels)`);
});

test('no star shows through a see-through building: New York at midnight, at pixel ratio 2', async () => {
  const result = await skyThroughBuildings('New York City,US', '2025-03-12T00:00', 2);
  assert.ok(result.seeThrough > 400 && result.stars > 100, JSON.stringify(result));
  assert.equal(result.showing, 0, 'no pixel inside a building shows anything of the sky\'s objects');
});
