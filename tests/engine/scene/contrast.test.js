import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MINIMUM_RATIO, gradientColour, twilightGlow, sunGlow, isInside, skyAndGround, skyLight, backdrop, sceneShapes,
} from '../../../sky/scene/contrast.js';
import { makeLayout, pointOnArc } from '../../../sky/scene/layout.js';
import { appearance, TWILIGHT_GLOW_COLOUR } from '../../../sky/scene/palette.js';
import { hex, mix, over, withAlpha, equal } from '../../../sky/scene/colour.js';
import { groundFor, groundColourAt, landY } from '../../../sky/scene/ground.js';

const near = (actual, expected, what, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);
const nearColour = (a, b, what, tolerance = 1e-9) => {
  for (const part of ['red', 'green', 'blue', 'alpha']) near(a[part], b[part], `${what} ${part}`, tolerance);
};

function sceneAt(altitude, { angle = 90, east = 0, west = 0 } = {}) {
  return {
    appearance: appearance(altitude), sunAltitudeDegrees: altitude, sunAngleDegrees: angle,
    eastGlowAlpha: east, westGlowAlpha: west, facesNorth: false,
  };
}
const layout = makeLayout(1440, 900, 350);

test('a label needs a ratio of 4.5', () => assert.equal(MINIMUM_RATIO, 4.5));

test('sky gradient by height', () => {
  const look = appearance(3);
  const [s0, s1, s2, s3] = look.skyStops;
  for (const [y, colour] of [[-50, s0], [0, s0], [157.5, mix(s0, s1, 0.5)], [315, s1], [420, mix(s1, s2, 0.5)], [525, s2], [612.5, mix(s2, s3, 0.5)], [700, s3], [880, s3]]) {
    nearColour(gradientColour(y, look, layout), colour, `gradient at ${y}`);
  }
  // On a short screen the stops stay at the same share of the height above the horizon.
  nearColour(gradientColour(175, look, makeLayout(1440, 450, 350)), mix(s1, s2, 35 / 210), 'short screen');
});

test('twilight glow: a squashed ellipse fading from its centre', () => {
  const centre = { x: 160, y: 700 };
  for (const [p, alpha] of [
    [centre, 0.4], [{ x: 460, y: 700 }, 0.2], [{ x: 160, y: 500 }, 0.2], [{ x: 160, y: 300 }, 0],
    [{ x: 760, y: 700 }, 0], [{ x: 1000, y: 100 }, 0],
  ]) {
    const glow = twilightGlow(0.4, centre, p, layout);
    near(glow.alpha, alpha, `glow at ${p.x},${p.y}`);
    assert.ok(equal(withAlpha(glow, 1), TWILIGHT_GLOW_COLOUR));
  }
  const small = makeLayout(720, 450, 350); // uniform scale 0.5
  near(twilightGlow(0.4, centre, { x: 310, y: 700 }, small).alpha, 0.2, 'scaled radius');
});

test('sun glow by distance', () => {
  const glow = hex(0xffb060, 0.55);
  for (const [d, alpha] of [[0, 0.55], [36, 0.55], [58, 0.44], [80, 0.33], [140, 0.165], [200, 0], [400, 0]]) {
    near(sunGlow(glow, d, 36, 1).alpha, alpha, `sun glow at ${d}`);
  }
  near(sunGlow(glow, 18 + 22, 18, 0.5).alpha, 0.33, 'scaled');
});

test('inside test: even-odd, half-open on y', () => {
  const square = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }];
  for (const [p, inside] of [
    [{ x: 5, y: 5 }, true], [{ x: -1, y: 5 }, false], [{ x: 11, y: 5 }, false],
    [{ x: 5, y: 0 }, true], [{ x: 5, y: 10 }, false], // top edge in, bottom edge out
    [{ x: 0, y: 5 }, true], [{ x: 10, y: 5 }, false],
  ]) {
    assert.equal(isInside(p, square), inside, `square ${p.x},${p.y}`);
  }
  assert.equal(isInside({ x: 0, y: 0 }, [{ x: -1, y: -1 }, { x: 1, y: 1 }]), false, 'two points hold nothing');
  assert.equal(isInside({ x: 0, y: 0 }, []), false);
  // A five-pointed star drawn in one stroke: its middle is crossed twice and so is outside.
  const star = [0, 2, 4, 1, 3].map((k) => ({ x: Math.sin((2 * Math.PI * k) / 5) * 10, y: -Math.cos((2 * Math.PI * k) / 5) * 10 }));
  assert.equal(isInside({ x: 0, y: 0 }, star), false, 'middle of the star');
  assert.equal(isInside({ x: 0, y: -8 }, star), true, 'top point of the star');
});

test('sky and ground at a point', () => {
  const scene = sceneAt(25, { angle: 90, east: 0.3 }); // sun at (720, 350), radius 32
  const look = scene.appearance;
  const sky = (p) => over(gradientColour(p.y, look, layout), twilightGlow(0.3, pointOnArc(layout, 0), p, layout));
  const far = { x: 1200, y: 60 };
  nearColour(skyAndGround(far, scene, layout), gradientColour(60, look, layout), 'plain sky');
  assert.equal(skyAndGround({ x: 720, y: 350 }, scene, layout), look.sunDisc, 'sun centre');
  assert.equal(skyAndGround({ x: 752, y: 350 }, scene, layout), look.sunDisc, 'on the disc edge');
  const outside = { x: 753, y: 350 };
  nearColour(skyAndGround(outside, scene, layout), over(sky(outside), sunGlow(look.sunGlow, 33, 32, 1)), 'just outside the disc');
  const glowing = { x: 300, y: 600 };
  nearColour(skyAndGround(glowing, scene, layout), sky(glowing), 'east glow');
  const unlit = sceneAt(25, { angle: null, east: 0.3 });
  nearColour(skyAndGround({ x: 720, y: 350 }, unlit, layout), sky({ x: 720, y: 350 }), 'no sun drawn: neither disc nor glow');

  // The ground is painted over the glows and hides the lower half of a setting sun.
  const setting = sceneAt(0, { angle: 180, west: 0.3 });
  const below = { x: 1280, y: 720 };
  assert.equal(skyAndGround({ x: 1280, y: 690 }, setting, layout), setting.appearance.sunDisc, 'disc above the horizon');
  nearColour(skyAndGround(below, setting, layout), groundColourAt(groundFor(setting, layout), below, layout), 'disc below the land edge');
});

test('moon disc and its glow, under the sun', () => {
  const scene = sceneAt(-10, { angle: null });
  const moon = { centre: { x: 900, y: 200 }, radius: 20, colour: hex(0xf3e9c8, 0.9), glowRadius: 44, glowAlpha: 0.1 };
  const skyAt = (p) => skyAndGround(p, scene, layout);
  const inside = { x: 910, y: 200 };
  nearColour(skyAndGround(inside, scene, layout, moon), over(skyAt(inside), moon.colour), 'inside the moon');
  const edge = { x: 920, y: 200 };
  nearColour(skyAndGround(edge, scene, layout, moon), over(skyAt(edge), moon.colour), 'moon edge');
  const ring = { x: 932, y: 200 };
  nearColour(skyAndGround(ring, scene, layout, moon), over(skyAt(ring), withAlpha(moon.colour, 0.05)), 'glow ring');
  nearColour(skyAndGround({ x: 944, y: 200 }, scene, layout, moon), skyAt({ x: 944, y: 200 }), 'beyond the glow');
  const dim = { ...moon, glowAlpha: 0 };
  nearColour(skyAndGround(ring, scene, layout, dim), skyAt(ring), 'no glow with reduced transparency');
  // The sun is painted after the moon: where they overlap the sun's disc wins.
  const day = sceneAt(25, { angle: 90 });
  const behind = { ...moon, centre: { x: 730, y: 350 } };
  assert.equal(skyAndGround({ x: 725, y: 350 }, day, layout, behind), day.appearance.sunDisc);
});

test('backdrop: landmark shapes above the land line, in drawing order', () => {
  const scene = sceneAt(3, { angle: null });
  assert.deepEqual(sceneShapes(scene, layout), []);
  const p = { x: 500, y: 650 };
  nearColour(backdrop(p, scene, layout), skyAndGround(p, scene, layout), 'no shapes yet');
  const box = (x0, y0, x1, y1) => [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }];
  const red = hex(0xc0362c);
  const veil = hex(0x000000, 0.5);
  const shapes = [
    { outline: box(400, 600, 600, 760), colour: red },
    { outline: box(480, 620, 520, 760), colour: veil },
    { outline: box(0, 0, 10, 10), colour: null }, // no colour: the land's
  ];
  nearColour(backdrop({ x: 410, y: 650 }, scene, layout, null, shapes), red, 'one shape');
  nearColour(backdrop(p, scene, layout, null, shapes), over(red, veil), 'two shapes in order');
  nearColour(backdrop({ x: 5, y: 5 }, scene, layout, null, shapes), scene.appearance.land, 'shape without colour');
  const low = { x: 500, y: landY(500, layout) + 5 };
  nearColour(backdrop(low, scene, layout, null, shapes), skyAndGround(low, scene, layout), 'inside a shape below the land line');
  const onLine = { x: 500, y: landY(500, layout) };
  nearColour(backdrop(onLine, scene, layout, null, shapes), skyAndGround(onLine, scene, layout), 'on the land line');
  nearColour(backdrop({ x: 700, y: 650 }, scene, layout, null, shapes), skyAndGround({ x: 700, y: 650 }, scene, layout), 'outside every shape');

  // A see-through shape lets the sky's light through, but not the moon or the sun behind it.
  const glass = [{ outline: box(600, 500, 800, 760), colour: hex(0x405060, 0.6) }];
  const moon = { centre: { x: 700, y: 560 }, radius: 20, colour: hex(0xffffff, 0.9), glowRadius: 44, glowAlpha: 0.2 };
  const behind = { x: 700, y: 560 };
  assert.ok(!equal(skyAndGround(behind, scene, layout, moon), skyAndGround(behind, scene, layout)), 'the moon is there');
  nearColour(backdrop(behind, scene, layout, moon, glass), over(skyAndGround(behind, scene, layout), glass[0].colour), 'no moon behind');
  const setting = sceneAt(2, { angle: 5, east: 0.4 });
  const sun = pointOnArc(layout, 5);
  const tower = [{ outline: box(sun.x - 40, sun.y - 40, sun.x + 40, sun.y + 10), colour: hex(0x405060, 0.6) }];
  assert.ok(equal(skyAndGround(sun, setting, layout), setting.appearance.sunDisc), 'the sun is there');
  nearColour(backdrop(sun, setting, layout, null, tower), over(skyLight(sun, setting, layout), tower[0].colour), 'only its glow behind');
});
