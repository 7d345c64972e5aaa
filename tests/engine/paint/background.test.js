import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recorder } from './recorder.js';
import { drawBackground } from '../../../sky/paint/painter.js';
import { appearance } from '../../../sky/scene/palette.js';
import { makeLayout, pointOnArc } from '../../../sky/scene/layout.js';
import { groundFor, landY } from '../../../sky/scene/ground.js';
import { css } from '../../../sky/scene/colour.js';
import { makeScene } from '../../../sky/scene/scene.js';
import { fromZoned } from '../../../sky/core/time.js';

function sceneAt(altitude, { angle = null, east = 0, west = 0 } = {}) {
  return {
    appearance: appearance(altitude), sunAngleDegrees: angle, eastGlowAlpha: east,
    westGlowAlpha: west, sunAltitudeDegrees: altitude, arcRadiusYDesign: 400,
  };
}

const radials = (calls) => calls.filter((c) => c.name === 'createRadialGradient');

test('the sky: the look\'s four stops from the top to the horizon, the horizon colour below', () => {
  const { ctx, calls } = recorder();
  const scene = sceneAt(10);
  const layout = makeLayout(2880, 1800, 400);
  drawBackground(ctx, scene, layout, { grain: false });
  const stops = scene.appearance.skyStops.map(css);
  // Three bands of two stops each, at board y 0, 315, 525 and 700 (× 2 on this screen),
  // each reaching a point above its first stop so that no seam shows.
  const bands = calls.filter((c) => c.name === 'createLinearGradient').slice(0, 3);
  assert.deepEqual(bands.map((c) => c.args), [[0, 0, 0, 630], [0, 630, 0, 1050], [0, 1050, 0, 1400]]);
  assert.deepEqual(bands.map((c) => c.gradient.stops), [
    [[0, stops[0]], [1, stops[1]]], [[0, stops[1]], [1, stops[2]]], [[0, stops[2]], [1, stops[3]]],
  ]);
  const fills = calls.filter((c) => c.name === 'fillRect').slice(0, 4);
  assert.deepEqual(fills.slice(0, 3).map((c) => c.args), [[0, 0, 2880, 630], [0, 629, 2880, 421], [0, 1049, 2880, 351]]);
  // Below the horizon the horizon colour, down to where the land's lowest edge covers it.
  const lowestLand = 2 * Math.max(...Array.from({ length: 181 }, (_, i) => landY(i * 16, layout) / 2));
  assert.equal(fills[3].state.fillStyle, stops[3]);
  assert.equal(fills[3].args[1], 1399);
  assert.ok(fills[3].args[1] + fills[3].args[3] >= lowestLand && fills[3].args[3] < 60, `${fills[3].args}`);
});

test('twilight glows: 0.001 is skipped, 0.002 is painted, on the arc end of its side', () => {
  const layout = makeLayout(1440, 900, 400);
  const cases = [
    [{ east: 0.001, west: 0.002 }, [pointOnArc(layout, 180)]],
    [{ east: 0.002, west: 0 }, [pointOnArc(layout, 0)]],
    [{ east: 0.3, west: 0.3 }, [pointOnArc(layout, 0), pointOnArc(layout, 180)]],
    [{ east: 0, west: 0.001 }, []],
  ];
  for (const [glows, centres] of cases) {
    const { ctx, calls } = recorder();
    drawBackground(ctx, sceneAt(-3, glows), layout, { grain: false });
    const glowCalls = radials(calls);
    assert.equal(glowCalls.length, centres.length, JSON.stringify(glows));
    // Each glow is drawn about its centre, squashed to two thirds, out to 600 × scale.
    const translates = calls.filter((c) => c.name === 'translate');
    centres.forEach((centre, i) => {
      assert.deepEqual(translates[i].args, [centre.x, centre.y]);
      assert.deepEqual(glowCalls[i].args, [0, 0, 0, 0, 0, 600]);
    });
    assert.equal(calls.filter((c) => c.name === 'scale' && c.args[1] === 400 / 600).length, centres.length);
  }
});

test('in the polar night the glow is painted on the horizon under the sun (Tromsø, 2025-12-15 11:45)', () => {
  const tromso = { latitude: 69.6496, longitude: 18.957 };
  const moment = fromZoned('Europe/Oslo', 2025, 12, 15, 11, 45);
  const scene = makeScene(tromso, 'Europe/Oslo', moment, null);
  const layout = makeLayout(1440, 900, scene.arcRadiusYDesign);
  const { ctx, calls } = recorder();
  drawBackground(ctx, scene, layout, { grain: false });
  // One glow and no sun's glow; the sun is at 181° azimuth, 6 points right of the middle.
  assert.equal(radials(calls).length, 1);
  const [translate] = calls.filter((c) => c.name === 'translate');
  assert.ok(Math.abs(translate.args[0] - 728) < 1 && translate.args[1] === 700, `${translate.args}`);
  assert.equal(radials(calls)[0].gradient.stops[0][1], `rgba(255, 170, 110, ${scene.glowUnderSun.alpha})`);
});

test('the sun glow stands on the sun and reaches 164 points past the disc; none without a sun', () => {
  const layout = makeLayout(1440, 900, 400);
  const withSun = recorder();
  const scene = sceneAt(30, { angle: 60 });
  drawBackground(withSun.ctx, scene, layout, { grain: false });
  const [glow] = radials(withSun.calls);
  const sun = pointOnArc(layout, 60);
  const r = 32;
  assert.deepEqual(glow.args, [sun.x, sun.y, 0, sun.x, sun.y, r + 164]);
  assert.deepEqual(glow.gradient.stops.map((s) => s[0]), [0, r / (r + 164), (r + 44) / (r + 164), 1]);
  assert.equal(glow.gradient.stops[2][1], 'rgba(255, 255, 255, 0.36)');
  assert.equal(glow.gradient.stops[3][1], 'rgba(255, 255, 255, 0)');

  const noSun = recorder();
  drawBackground(noSun.ctx, sceneAt(30), layout, { grain: false });
  assert.equal(radials(noSun.calls).length, 0);
});

test('land: a rim band along the land edge under the sun; no light on the water', () => {
  const layout = makeLayout(1440, 900, 400);
  const scene = sceneAt(4, { angle: 170 });
  const { ctx, calls } = recorder();
  drawBackground(ctx, scene, layout, { grain: false });
  const ground = groundFor(scene, layout);
  const stroke = calls.find((c) => c.name === 'stroke');
  assert.ok(stroke, 'the rim is stroked');
  assert.equal(stroke.state.lineWidth, 4);
  assert.ok(stroke.state.clips >= 1, 'inside the land clip');
  const gradient = stroke.state.strokeStyle;
  assert.deepEqual(gradient.args, [ground.rimCentreX - 864, 0, ground.rimCentreX + 864, 0]);
  assert.deepEqual(gradient.stops, [[0, 'rgba(255, 176, 112, 0.08)'], [0.5, 'rgba(255, 176, 112, 0.4)'], [1, 'rgba(255, 176, 112, 0.08)']]);
  assert.equal(radials(calls).length, 1, 'only the sun glow');
  // The land and dune gradients through board y 700, 770, 900 and 790, 900.
  const linear = calls.filter((c) => c.name === 'createLinearGradient').map((c) => c.args);
  assert.deepEqual(linear.slice(3, 5), [[0, 700, 0, 900], [0, 790, 0, 900]]);
});

test('sea: light on the water under the sun, no rim and no dune', () => {
  const layout = makeLayout(1440, 900, 400, false, 'sea');
  const scene = sceneAt(1, { angle: 175 });
  const { ctx, calls } = recorder();
  drawBackground(ctx, scene, layout, { grain: false });
  const ground = groundFor(scene, layout);
  assert.equal(calls.some((c) => c.name === 'stroke'), false);
  const [, light] = radials(calls);
  assert.deepEqual(light.args, [0, 0, 0, 0, 0, ground.lightHalfWidth]);
  assert.ok(light.state.clips >= 1, 'clipped to the water');
  const linear = calls.filter((c) => c.name === 'createLinearGradient').map((c) => c.args);
  assert.equal(linear.length, 4, 'three sky bands and the water, no dune');
  const stretch = calls.find((c) => c.name === 'scale' && c.args[1] !== 400 / 600);
  assert.deepEqual(stretch.args, [1, (200 * 1.3) / ground.lightHalfWidth]);
});

test('the grain covers the picture in overlay blend at 0.035, unsmoothed; off when asked', () => {
  const layout = makeLayout(1440, 900, 400);
  const tile = { getContext: () => ({ createImageData: (w, h) => ({ data: new Uint8ClampedArray(w * h * 4) }), putImageData() {} }) };
  const { ctx, calls } = recorder();
  drawBackground(ctx, sceneAt(10), layout, { makeCanvas: () => tile });
  const grain = calls.at(-2);
  assert.equal(grain.name, 'fillRect');
  assert.deepEqual(grain.args, [0, 0, 1440, 900]);
  assert.equal(grain.state.globalCompositeOperation, 'overlay');
  assert.equal(grain.state.globalAlpha, 0.035);
  assert.equal(grain.state.imageSmoothingEnabled, false);
  assert.equal(grain.state.fillStyle.repeat, 'repeat');
  assert.equal(calls.at(-1).name, 'restore');

  const off = recorder();
  drawBackground(off.ctx, sceneAt(10), layout, { grain: false, makeCanvas: () => tile });
  assert.equal(off.calls.some((c) => c.state?.globalCompositeOperation === 'overlay'), false);
});
