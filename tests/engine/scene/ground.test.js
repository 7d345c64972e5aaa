import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LAND_CURVES, RIDGE_CURVES, DUNE_CURVES, SHORE_CURVES, RIM_COLOUR, curveY, landY, ridgeY, duneY,
  groundTopY, outline, makeGround, groundFor, rimAlphaAt, lightAlphaAt, gradientAt, groundColourAt,
} from '../../../sky/scene/ground.js';
import { makeLayout } from '../../../sky/scene/layout.js';
import { appearance } from '../../../sky/scene/palette.js';
import { hex, mix, over, withAlpha } from '../../../sky/scene/colour.js';

const near = (actual, expected, what, tolerance = 1e-6) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);
const nearColour = (a, b, what, tolerance = 1e-9) => {
  assert.ok(a && b, `${what}: ${JSON.stringify(a)} / ${JSON.stringify(b)}`);
  for (const part of ['red', 'green', 'blue', 'alpha']) near(a[part], b[part], `${what} ${part}`, tolerance);
};
const BLACK = hex(0);

/** A scene record with what the ground reads. */
function sceneAt(altitude, { angle = 90, east = 0, west = 0 } = {}) {
  return {
    appearance: appearance(altitude), sunAltitudeDegrees: altitude, sunAngleDegrees: angle,
    eastGlowAlpha: east, westGlowAlpha: west,
  };
}

const land = makeLayout(1440, 900, 350);
const sea = makeLayout(1440, 900, 350, false, 'sea');

test('edge heights follow the curves', () => {
  // Independent check: points on each curve at known parameters come back from x alone.
  const bezier = (a, b, c, d, t) => (1 - t) ** 3 * a + 3 * (1 - t) ** 2 * t * b + 3 * (1 - t) * t * t * c + t ** 3 * d;
  for (const curves of [LAND_CURVES, RIDGE_CURVES, DUNE_CURVES, SHORE_CURVES]) {
    for (const [p0, p1, p2, p3] of curves) {
      for (const t of [0, 0.1, 0.37, 0.5, 0.9, 1]) {
        const x = bezier(p0.x, p1.x, p2.x, p3.x, t);
        near(curveY(curves, x), bezier(p0.y, p1.y, p2.y, p3.y, t), `curve through x ${x}`);
      }
    }
    assert.equal(curveY(curves, 1441), curves.at(-1)[3].y, 'beyond the last curve the end holds');
  }
  near(landY(600, land), 700, 'land at 600');
  near(ridgeY(600, land), 683, 'ridge at 600', 0.5);
  near(landY(0, land), 700, 'land at 0');
  near(duneY(0, land), 812, 'dune at 0');
  near(groundTopY(600, land), ridgeY(600, land), 'ground top is the ridge where it stands higher');
  near(groundTopY(1300, land), ridgeY(1300, land), 'ground top at 1300');
  near(groundTopY(0, land), 694, 'ground top at 0');
});

test('over the sea: a flat horizon, shores at the ends, no dune', () => {
  for (const x of [0, 333, 720, 1440]) assert.equal(landY(x, sea), 700);
  near(ridgeY(0, sea), 690, 'left shore');
  near(ridgeY(1440, sea), 692, 'right shore');
  near(ridgeY(720, sea), 700, 'open water');
  assert.equal(duneY(100, sea), 900);
  const g = makeGround(sceneAt(10), sea);
  // Deep water is still the water's gradient, not a dune.
  nearColour(groundColourAt(g, { x: 100, y: 850 }, sea), gradientAt([[700, g.landTop], [770, g.landMiddle], [900, g.landBottom]], 850, sea), 'deep water');
});

test('mirrored and scaled edges', () => {
  const plain = makeLayout(2880, 450, 350);
  const mirrored = makeLayout(2880, 450, 350, true);
  for (const x of [0, 17, 1200, 2880]) {
    assert.equal(landY(x, mirrored), landY(2880 - x, plain), `land at ${x}`);
    assert.equal(duneY(x, mirrored), duneY(2880 - x, plain), `dune at ${x}`);
    assert.equal(ridgeY(x, mirrored), ridgeY(2880 - x, plain), `ridge at ${x}`);
  }
  near(landY(1200, plain), 350, 'scaled land at board 600');
  near(ridgeY(1200, plain), ridgeY(600, land) / 2, 'scaled ridge');

  // On a tall screen the land's rises and dips about the horizon are scaled evenly, as the
  // art standing on it is, not by the screen's height: the horizon is at 700 × 1280 / 900.
  const tall = makeLayout(800, 1280, 350);
  const even = 800 / 1440;
  for (const board of [0, 200, 1300]) {
    const x = board * even;
    near(landY(x, tall), tall.horizonY + (landY(board, land) - 700) * even, `land at board ${board}`);
    near(ridgeY(x, tall), tall.horizonY + (ridgeY(board, land) - 700) * even, `ridge at board ${board}`);
  }
  near(duneY(400, tall), duneY(720, land) * (1280 / 900), 'the dune stays with the screen\'s bottom');
});

test('outlines close below the edge', () => {
  const points = outline(land, landY);
  assert.equal(points.length, 181 + 3);
  assert.deepEqual(points[1], { x: 8, y: landY(8, land) });
  assert.deepEqual(points.slice(-3), [{ x: 1440, y: landY(1440, land) }, { x: 1440, y: 900 }, { x: 0, y: 900 }]);
  const half = outline(makeLayout(720, 450, 350), duneY);
  assert.equal(half.length, 184);
  assert.equal(half[1].x, 4);
  const odd = outline(makeLayout(1000, 900, 350), ridgeY);
  assert.ok(odd.at(-4).x <= 1000 && odd.at(-4).x > 1000 - 8 * (1000 / 1440));
  assert.equal(odd.at(-3).x, 1000);
});

test('ground colours for land and sea', () => {
  const scene = sceneAt(6);
  const look = scene.appearance;
  const [, second, , horizon] = look.skyStops;
  const l = makeGround(scene, land);
  nearColour(l.ridge, mix(horizon, look.land, 0.55), 'land ridge');
  nearColour(l.landTop, mix(look.land, horizon, 0.16), 'land top');
  nearColour(l.landMiddle, look.land, 'land middle');
  nearColour(l.landBottom, mix(look.land, BLACK, 0.45), 'land bottom');
  nearColour(l.duneTop, mix(look.land, BLACK, 0.3), 'dune top');
  nearColour(l.duneBottom, mix(look.land, BLACK, 0.6), 'dune bottom');
  nearColour(l.lightColour, withAlpha(look.sunGlow, 1), 'light colour');
  near(l.rimAlpha, 0.2, 'rim at 6 degrees');
  assert.equal(l.lightAlpha, 0);
  const s = makeGround(scene, sea);
  nearColour(s.ridge, mix(horizon, look.land, 0.72), 'sea shores');
  nearColour(s.landTop, mix(horizon, look.land, 0.45), 'sea top');
  nearColour(s.landMiddle, mix(second, look.land, 0.62), 'sea middle');
  nearColour(s.landBottom, mix(look.land, BLACK, 0.3), 'sea bottom');
  assert.equal(s.rimAlpha, 0);
  near(s.lightAlpha, 0.38, 'light at 6 degrees');
  near(makeGround(sceneAt(10), makeLayout(2880, 900, 350)).lightHalfWidth, 62 * 2, 'half-width at 10 degrees, scaled');
});

test('rim and light strengths by sun altitude', () => {
  for (const [altitude, rim, light] of [
    [20, 0, 0.22], [9, 0, 0.3457], [8, 0, 0.3571], [6, 0.2, 0.38], [4, 0.4, 0.4033], [0, 0.4, 0.45],
    [-1, 0.2, 0.3925], [-2, 0, 0.335], [-8, 0, 0], [-18, 0, 0],
  ]) {
    near(makeGround(sceneAt(altitude), land).rimAlpha, rim, `rim at ${altitude}`, 1e-4);
    near(makeGround(sceneAt(altitude), sea).lightAlpha, light, `light at ${altitude}`, 1e-4);
  }
});

test('the rim centres on the sun, else on the strongest glow', () => {
  const mirrored = makeLayout(1440, 900, 350, true);
  for (const [scene, layout, x] of [
    [sceneAt(3, { angle: 90 }), land, 720],
    [sceneAt(3, { angle: 0 }), land, 160],
    [sceneAt(-1, { angle: null, east: 0.1, west: 0.2 }), land, 1280], // evening
    [sceneAt(-1, { angle: null, east: 0.2, west: 0.1 }), land, 160],
    [sceneAt(-1, { angle: null, east: 0.15, west: 0.15 }), land, 160], // a tie goes east
    [sceneAt(-1, { angle: null, east: 0.1, west: 0.2 }), mirrored, 160],
    // A polar night's glow stands under the sun: 30 degrees east of due south.
    [{ ...sceneAt(-3, { angle: null }), glowUnderSun: { alpha: 0.3, azimuthDegrees: 150 } }, land, 540],
  ]) {
    near(makeGround(scene, layout).rimCentreX, x, `rim centre ${scene.sunAngleDegrees} ${scene.westGlowAlpha}`);
  }
  const g = makeGround(sceneAt(4, { angle: 90 }), land);
  for (const [x, strength] of [[720, 0.4], [720 - 432, 0.24], [720 + 864, 0.08], [1440 + 720, 0.08], [0, 0.4 * (1 - 0.8 * (720 / 864))]]) {
    near(rimAlphaAt(g, x, land), strength, `rim at x ${x}`, 1e-12);
  }
});

test('light on the water', () => {
  const g = makeGround(sceneAt(0, { angle: 0 }), sea); // sun on the horizon at x 160
  const full = 0.45;
  near(g.lightHalfWidth, 90, 'half-width at 0');
  for (const [p, strength] of [
    [{ x: 160, y: 700 }, full], [{ x: 160 + 45, y: 700 }, full / 2], [{ x: 160 - 45, y: 700 }, full / 2],
    [{ x: 160, y: 700 + 130 }, full / 2], [{ x: 160 + 90, y: 700 }, 0], [{ x: 900, y: 850 }, 0],
  ]) {
    near(lightAlphaAt(g, p, sea), strength, `light at ${p.x},${p.y}`, 1e-12);
  }
  assert.equal(lightAlphaAt(g, { x: 160, y: 699.9 }, sea), null, 'above the horizon');
  assert.equal(lightAlphaAt(makeGround(sceneAt(0, { angle: 0 }), land), { x: 160, y: 750 }, land), null, 'no water');
  const water = groundColourAt(g, { x: 160, y: 720 }, sea);
  const base = gradientAt([[700, g.landTop], [770, g.landMiddle], [900, g.landBottom]], 720, sea);
  nearColour(water, over(base, withAlpha(g.lightColour, lightAlphaAt(g, { x: 160, y: 720 }, sea))), 'lit water');
});

test('gradients by board height', () => {
  const a = hex(0x000000);
  const b = hex(0xffffff);
  const c = hex(0xff0000);
  const stops = [[700, a], [770, b], [900, c]];
  const half = makeLayout(720, 450, 350);
  for (const [y, colour] of [[0, a], [700, a], [735, mix(a, b, 0.5)], [770, b], [835, mix(b, c, 0.5)], [900, c], [950, c]]) {
    nearColour(gradientAt(stops, y, land), colour, `gradient at ${y}`);
    nearColour(gradientAt(stops, y / 2, half), colour, `scaled gradient at ${y}`);
  }
});

test('ground colour by layer, with the rim band', () => {
  const g = makeGround(sceneAt(4), land); // rim 0.4, sun on top of the arc at x 720
  assert.equal(groundColourAt(g, { x: 600, y: 680 }, land), null, 'sky above the ridge');
  assert.equal(groundColourAt(g, { x: 600, y: 690 }, land), g.ridge, 'ridge between ridge and land');
  const landTop = gradientAt([[700, g.landTop], [770, g.landMiddle], [900, g.landBottom]], 701, land);
  nearColour(groundColourAt(g, { x: 600, y: 701 }, land), over(landTop, withAlpha(RIM_COLOUR, rimAlphaAt(g, 600, land))), 'rim band');
  nearColour(groundColourAt(g, { x: 600, y: 702.5 }, land), gradientAt([[700, g.landTop], [770, g.landMiddle], [900, g.landBottom]], 702.5, land), 'below the rim band');
  nearColour(groundColourAt(g, { x: 600, y: 850 }, land), gradientAt([[790, g.duneTop], [900, g.duneBottom]], 850, land), 'dune');
  nearColour(groundColourAt(g, { x: 600, y: 800 }, land), gradientAt([[700, g.landTop], [770, g.landMiddle], [900, g.landBottom]], 800, land), 'land above the dune');
  const noRim = makeGround(sceneAt(12), land);
  nearColour(groundColourAt(noRim, { x: 600, y: 701 }, land), gradientAt([[700, noRim.landTop], [770, noRim.landMiddle], [900, noRim.landBottom]], 701, land), 'no rim by day');
});

test('one ground model per scene and layout', () => {
  const scene = sceneAt(3);
  const other = makeLayout(1440, 900, 350);
  assert.equal(groundFor(scene, land), groundFor(scene, land));
  assert.notEqual(groundFor(scene, land), groundFor(scene, other));
  assert.notEqual(groundFor(scene, land), groundFor(sceneAt(3), land));
  assert.deepEqual(groundFor(scene, other), makeGround(scene, other));
});
