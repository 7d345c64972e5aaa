import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  magnitudeLimit, darkness, LEVELS, level, roundedPoint, distanceToSegment, starGroups,
  WHITE, WARM, COOL, PLANET_COLOUR,
} from '../../../sky/scene/starfield.js';
import { makeLayout, makeWindow, rect, WINDOW_TOP, WINDOW_WIDTH } from '../../../sky/scene/layout.js';
import { withAlpha } from '../../../sky/scene/colour.js';

const near = (actual, expected, what, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);

const layout = makeLayout(1440, 900, 350);
const window = makeWindow(layout, 30); // faces south: azimuth 180 is the centre line
const whole = rect(0, 0, 1440, 900);
const noGlow = { eastGlowAlpha: 0, westGlowAlpha: 0 };
const NIGHT = -20;

// A seen point at a screen position of the south-facing window (the inverse of windowPoint).
function seenAt(x, y, magnitude, tint = 0) {
  const offset = ((x - layout.centreX) / (layout.width / 2)) * (WINDOW_WIDTH / 2);
  const altitude = ((layout.horizonY - y) / layout.horizonY) * WINDOW_TOP;
  return { direction: { azimuthDegrees: 180 + offset, altitudeDegrees: altitude }, magnitude, tint };
}
const seenAtAltitude = (altitude, magnitude, tint = 0) =>
  ({ direction: { azimuthDegrees: 180, altitudeDegrees: altitude }, magnitude, tint });

const dots = (groups) => groups.flatMap((g) => g.dots);
const box = (left, top, right, bottom) => [{ x: left, y: top }, { x: right, y: top }, { x: right, y: bottom }, { x: left, y: bottom }];
const shown = (stars, options = {}) => dots(starGroups(
  stars, options.planets ?? [], options.sun ?? NIGHT, options.scene ?? noGlow, window,
  options.safeArea ?? whole, options.labels ?? [], options.marks ?? [], options.moon ?? null, options.landmark ?? [],
));

test('magnitude limit and darkness by the sun altitude', () => {
  for (const [sun, limit] of [[0, null], [-3, null], [-4, null], [-4.01, 1], [-5, 1], [-6, 1], [-12, 2.75], [-18, 4.5], [-40, 4.5]]) {
    const got = magnitudeLimit(sun);
    if (limit === null) assert.equal(got, null, `sun ${sun}`);
    else near(got, limit, `limit at ${sun}`);
  }
  for (const [sun, dark] of [[-5, 0], [-6, 0], [-12, 0.5], [-18, 1], [-30, 1]]) near(darkness(sun), dark, `darkness at ${sun}`);
  // The −5 case: only stars of magnitude 1 and brighter.
  assert.equal(shown([seenAtAltitude(30, 1)], { sun: -5 }).length, 1);
  assert.equal(shown([seenAtAltitude(30, 1.01)], { sun: -5 }).length, 0);
  assert.equal(shown([seenAtAltitude(30, -1)], { sun: -3 }).length, 0);
});

test('levels: the nearest, the lower on a tie', () => {
  assert.deepEqual(LEVELS, [0.25, 0.45, 0.7, 1.0]);
  for (const [alpha, index] of [[0, 0], [0.25, 0], [0.35, 0], [0.5, 1], [0.575, 1], [0.6, 2], [0.85, 2], [0.86, 3], [1.2, 3]]) {
    assert.equal(level(alpha), index, `alpha ${alpha}`);
  }
});

test('rounding and the distance to a segment', () => {
  assert.deepEqual(roundedPoint({ x: 12.345, y: -0.04 }), { x: 12.3, y: 0 });
  assert.ok(!Object.is(roundedPoint({ x: -0.04, y: 0 }).x, -0));
  const a = { x: 0, y: 0 };
  const b = { x: 10, y: 0 };
  for (const [p, d] of [[{ x: 5, y: 3 }, 3], [{ x: -3, y: 4 }, 5], [{ x: 13, y: 4 }, 5], [{ x: 10, y: 0 }, 0]]) {
    near(distanceToSegment(p, a, b), d, `to ${p.x},${p.y}`);
  }
  near(distanceToSegment({ x: 3, y: 4 }, a, a), 5, 'a point segment');
});

test('opacity by magnitude, altitude and darkness', () => {
  const groupOf = (star, sun = NIGHT) => starGroups([star], [], sun, noGlow, window, whole);
  const high = groupOf(seenAtAltitude(30, 0));
  assert.equal(high.length, 1);
  assert.deepEqual(high[0].colour, withAlpha(WHITE, 1));
  near(high[0].dots[0].radius, 2.3, 'radius');
  assert.deepEqual(high[0].dots[0].centre, { x: 720, y: 437.5 });
  // At altitude 8 the opacity is 0.6, drawn at the nearest level, 0.7.
  assert.equal(groupOf(seenAtAltitude(8, 0))[0].colour.alpha, 0.7);
  // Half dark at −12: a magnitude 0 star is at 0.75, level 0.7; faint stars bottom out at 0.35 × …
  assert.equal(groupOf(seenAtAltitude(30, 0), -12)[0].colour.alpha, 0.7);
  assert.equal(groupOf(seenAtAltitude(30, 4.4))[0].colour.alpha, 0.45);
  assert.equal(groupOf(seenAtAltitude(30, 4.4), -18)[0].colour.alpha, 0.45);
  // Faint stars have the smallest radius.
  near(groupOf(seenAtAltitude(30, 4.4))[0].dots[0].radius, 0.7, 'least radius');
  // Below 2 degrees nothing is drawn.
  assert.equal(shown([seenAtAltitude(1.9, -1)]).length, 0);
});

test('the twilight glow fades stars near the ends of the arc', () => {
  // The east end is at (160, 700); a star 87.5 points above it is at d = 0.21875 of the glow.
  const star = seenAt(160, 612.5, 0);
  const clear = starGroups([star], [], NIGHT, noGlow, window, whole);
  assert.equal(clear[0].colour.alpha, 1); // altitude 10 exactly is not low
  const glowing = starGroups([star], [], NIGHT, { eastGlowAlpha: 0.6, westGlowAlpha: 0 }, window, whole);
  // 1 × (1 − min(0.8, 1.5 × 0.46875)) = 0.296875 → 0.25
  assert.equal(glowing[0].colour.alpha, 0.25);
});

test('stars keep clear of the safe area top, the ground, labels, marks, the moon, the landmark and each other', () => {
  const p = { x: 700, y: 300 };
  const star = seenAt(p.x, p.y, 0);
  assert.equal(shown([star]).length, 1);
  const cases = [
    ['on a label', { labels: [{ frame: rect(650, 290, 120, 20) }] }, 0],
    ['1.9 beside a label', { labels: [{ frame: rect(701.9, 250, 120, 100) }] }, 0],
    ['2.1 beside a label', { labels: [{ frame: rect(702.1, 250, 120, 100) }] }, 1],
    ['6.9 from a mark 2 wide', { marks: [{ start: { x: 600, y: 306.9 }, end: { x: 800, y: 306.9 }, lineWidth: 2 }] }, 0],
    ['7.1 from a mark 2 wide', { marks: [{ start: { x: 600, y: 307.1 }, end: { x: 800, y: 307.1 }, lineWidth: 2 }] }, 1],
    ['near a dot mark', { marks: [{ start: { x: 705, y: 300 }, end: { x: 705, y: 300 }, lineWidth: 2 }] }, 0],
    ['under the moon', { moon: { centre: { x: 715, y: 300 }, radius: 20 } }, 0],
    ['21.9 from the moon centre', { moon: { centre: { x: 721.9, y: 300 }, radius: 20 } }, 0],
    ['22.1 from the moon centre', { moon: { centre: { x: 722.1, y: 300 }, radius: 20 } }, 1],
    ['above the safe area', { safeArea: rect(0, 300, 1440, 600) }, 0],
    ['just inside the safe area', { safeArea: rect(0, 297.7, 1440, 600) }, 1],
    // The dot is 2.3 wide each way: with its soft edge it may come no closer than 3.3.
    ['behind a building', { landmark: [box(650, 250, 800, 700)] }, 0],
    ['3.2 beside a building', { landmark: [box(703.2, 250, 800, 700)] }, 0],
    ['3.4 beside a building', { landmark: [box(703.4, 250, 800, 700)] }, 1],
    ['3.4 below a spire\'s tip', { landmark: [[{ x: 690, y: 700 }, { x: 700, y: 303.4 }, { x: 710, y: 700 }]] }, 1],
  ];
  for (const [what, options, count] of cases) assert.equal(shown([star], options).length, count, what);

  // Under the ground and off the screen's sides.
  assert.equal(shown([seenAt(700, 699, -1)]).length, 0, 'on the ground');
  assert.equal(shown([seenAt(-1, 300, -1)]).length, 0, 'left of the screen');

  // Of two stars less than 4 apart, the brighter is kept, whatever the list's order.
  const pair = shown([seenAt(700, 300, 2), seenAt(702, 302, 1)]);
  assert.equal(pair.length, 1);
  assert.deepEqual(pair[0].centre, { x: 702, y: 302 });
  assert.equal(shown([seenAt(700, 300, 2), seenAt(704.1, 300, 1)]).length, 2);
});

test('planets first and on top of the group order; stars grouped by level and colour class', () => {
  const venus = seenAt(700, 300, -4);
  const groups = starGroups(
    [seenAt(701, 300, -1, 1), seenAt(400, 200, 0, 1), seenAt(500, 200, 0, -1), seenAt(600, 200, 4.2, -1), seenAt(800, 620, 0, 0)],
    [venus, seenAtAltitude(1, -2)], NIGHT, noGlow, window, whole,
  );
  const planets = groups[groups.length - 1];
  assert.deepEqual(planets.colour, PLANET_COLOUR);
  assert.equal(planets.dots.length, 1, 'a planet below 2 degrees is not drawn');
  near(planets.dots[0].radius, 3.8, 'Venus radius');
  // The reddish star next to Venus is dropped; the rest, faint to full, bluish to reddish.
  assert.deepEqual(groups.slice(0, -1).map((g) => g.colour), [
    withAlpha(WHITE, 0.45), // magnitude 4.2, white though listed bluish: only bright stars keep a tint
    withAlpha(WHITE, 0.7), // the star at (800, 620) is below 10 degrees: 1 × 0.6
    withAlpha(COOL, 1),
    withAlpha(WARM, 1),
  ]);
  assert.equal(dots(groups).length, 5);
});
