// The stars and planets as dots on one screen. Stars come out as twilight deepens, the
// faint ones last; they keep clear of the labels, the marks, the moon, the ground and the
// landmark, and fade low over the horizon and in the twilight glow. Dots are grouped by
// colour and opacity so that the painter fills each group in one go.

import { hex, withAlpha } from './colour.js';
import { contains, inset, pointFor } from './layout.js';
import { groundTopY } from './ground.js';
import { isInside, twilightGlow } from './contrast.js';
import { twilightGlows } from './scene.js';

/**
 * @typedef {import('./colour.js').Colour} Colour
 * @typedef {import('./layout.js').Point} Point
 * @typedef {import('./layout.js').Rect} Rect
 * @typedef {import('./layout.js').SkyWindow} SkyWindow
 * @typedef {import('../core/objects.js').SeenPoint} SeenPoint
 * @typedef {{ centre: Point, radius: number }} Dot
 * @typedef {{ colour: Colour, dots: Dot[] }} StarGroup
 * @typedef {{ start: Point, end: Point, lineWidth: number }} MarkLike
 * @typedef {{ frame: Rect }} LabelLike
 * @typedef {{ centre: Point, radius: number }} MoonLike
 */

/**
 * A test for dots against outlines: true where a dot of a radius at a point would touch
 * any of them, soft edge included, so a star is never drawn behind a building.
 * @param {Point[][]} outlines
 * @returns {(p: Point, r: number) => boolean}
 */
export function touchesOutlines(outlines) {
  const shapes = outlines.map((outline) => {
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (const q of outline) {
      left = Math.min(left, q.x);
      right = Math.max(right, q.x);
      top = Math.min(top, q.y);
      bottom = Math.max(bottom, q.y);
    }
    return { outline, left, top, right, bottom };
  });
  return (p, r) => shapes.some((shape) => {
    const reach = r + 1;
    if (p.x + reach < shape.left || p.x - reach > shape.right || p.y + reach < shape.top || p.y - reach > shape.bottom) {
      return false;
    }
    if (isInside(p, shape.outline)) return true;
    const { outline } = shape;
    return outline.some((a, i) => distanceToSegment(p, a, outline[(i + 1) % outline.length]) < reach);
  });
}

/** No star or planet shows while the sun stands at this altitude or higher. */
export const FIRST_STARS = -4;
/** Sun altitudes between which the darkness runs from 0 to 1. */
export const FADE_START = -6;
export const FADE_END = -18;
/** The faintest magnitude shown in full darkness. */
export const FAINTEST_MAGNITUDE = 4.5;
/** Nothing is drawn lower than this altitude in degrees. */
export const LOWEST_ALTITUDE = 2;
/** A dot this close (× scale) to one already placed is dropped. */
export const MERGE_DISTANCE = 4;
/** Clearance (× scale) kept from a mark, beyond half its width. */
export const MARK_CLEARANCE = 6;

export const WHITE = Object.freeze(hex(0xffffff));
export const WARM = Object.freeze(hex(0xffe9c9));
export const COOL = Object.freeze(hex(0xdce8ff));
export const PLANET_COLOUR = Object.freeze(hex(0xfff4e0));
/** The four opacities a star can take. */
export const LEVELS = Object.freeze([0.25, 0.45, 0.7, 1.0]);

const LABEL_CLEARANCE = 2;
const MOON_CLEARANCE = 2;
const LOW_ALTITUDE = 10;
const LOW_FADE = 0.6;
const BRIGHT_MAGNITUDE = 2.5;
const TINT_COLOURS = new Map([[-1, COOL], [0, WHITE], [1, WARM]]);

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/**
 * How dark the sky is for stars: 0 with the sun at −6 degrees or higher, 1 at −18 or lower.
 * @param {number} sunAltitude degrees
 */
export function darkness(sunAltitude) {
  return clamp((FADE_START - sunAltitude) / (FADE_START - FADE_END), 0, 1);
}

/**
 * The faintest magnitude shown at a sun altitude, or null before the first stars.
 * @param {number} sunAltitude degrees
 * @returns {number | null}
 */
export function magnitudeLimit(sunAltitude) {
  if (!(sunAltitude < FIRST_STARS)) return null;
  return 1 + (FAINTEST_MAGNITUDE - 1) * darkness(sunAltitude);
}

/**
 * The index of the nearest of LEVELS, the lower one on a tie.
 * @param {number} alpha
 */
export function level(alpha) {
  let best = 0;
  for (let i = 1; i < LEVELS.length; i++) {
    if (Math.abs(LEVELS[i] - alpha) < Math.abs(LEVELS[best] - alpha)) best = i;
  }
  return best;
}

const tenth = (v) => Math.round(v * 10) / 10 + 0;

/**
 * @param {Point} p
 * @returns {Point} the point rounded to 0.1
 */
export function roundedPoint(p) {
  return { x: tenth(p.x), y: tenth(p.y) };
}

/**
 * Distance from a point to the segment between two ends (to the end itself when both
 * ends are one point).
 * @param {Point} p
 * @param {Point} a
 * @param {Point} b
 */
export function distanceToSegment(p, a, b) {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSquared = dx * dx + dy * dy;
  const t = lengthSquared === 0 ? 0 : clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0, 1);
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/**
 * Dots already placed, bucketed by cells as wide as the merge distance so that a new dot
 * looks only at its own and the eight neighbouring cells.
 */
function makeSpacing(distance) {
  const cells = new Map();
  const key = (i, j) => `${i},${j}`;
  return {
    isCrowded(p) {
      const i = Math.floor(p.x / distance);
      const j = Math.floor(p.y / distance);
      for (let di = -1; di <= 1; di++) {
        for (let dj = -1; dj <= 1; dj++) {
          for (const q of cells.get(key(i + di, j + dj)) ?? []) {
            if (Math.abs(q.x - p.x) < distance && Math.abs(q.y - p.y) < distance
              && Math.hypot(q.x - p.x, q.y - p.y) < distance) return true;
          }
        }
      }
      return false;
    },
    add(p) {
      const k = key(Math.floor(p.x / distance), Math.floor(p.y / distance));
      const list = cells.get(k);
      if (list) list.push(p);
      else cells.set(k, [p]);
    },
  };
}

/**
 * The stars and planets to draw, grouped by colour and opacity: planets first, then the
 * stars brightest first, each kept only where it is clear of everything else drawn.
 * @param {SeenPoint[]} stars
 * @param {SeenPoint[]} planets
 * @param {number} sunAltitude degrees
 * @param {Parameters<typeof twilightGlows>[0]} scene
 * @param {SkyWindow} window
 * @param {Rect} safeArea
 * @param {LabelLike[]} [labels]
 * @param {MarkLike[]} [marks]
 * @param {MoonLike | null} [moon]
 * @param {Point[][]} [landmark] the outlines of the landmark's shapes
 * @returns {StarGroup[]}
 */
export function starGroups(stars, planets, sunAltitude, scene, window, safeArea, labels = [], marks = [], moon = null, landmark = []) {
  const limit = magnitudeLimit(sunAltitude);
  if (limit === null) return [];
  const { layout } = window;
  const s = layout.uniformScale;
  const dark = darkness(sunAltitude);
  const labelBoxes = labels.map((l) => inset(l.frame, -LABEL_CLEARANCE * s, -LABEL_CLEARANCE * s));
  const spacing = makeSpacing(MERGE_DISTANCE * s);
  const glows = twilightGlows(scene, layout);
  const behindLandmark = touchesOutlines(landmark);

  const isClear = (p, r) =>
    p.y >= safeArea.y + r
    && p.x >= 0 && p.x <= layout.width
    && p.y <= groundTopY(p.x, layout) - r - 1
    && !labelBoxes.some((box) => contains(box, p))
    && marks.every((m) => distanceToSegment(p, m.start, m.end) >= MARK_CLEARANCE * s + m.lineWidth / 2)
    && (!moon || Math.hypot(p.x - moon.centre.x, p.y - moon.centre.y) >= moon.radius + MOON_CLEARANCE * s)
    && !spacing.isCrowded(p)
    && !behindLandmark(p, r);

  // Where a seen point would stand, or null when it is too faint, too low or outside.
  const placeOf = (seen) => {
    if (!(seen.magnitude <= limit) || !(seen.direction.altitudeDegrees >= LOWEST_ALTITUDE)) return null;
    return pointFor(window, seen.direction);
  };

  const groups = new Map();
  const put = (isPlanet, lvl, tint, dot) => {
    const k = `${isPlanet ? 1 : 0}|${lvl}|${tint}`;
    let group = groups.get(k);
    if (!group) {
      group = { isPlanet, level: lvl, tint, dots: [] };
      groups.set(k, group);
    }
    group.dots.push(dot);
  };

  for (const seen of planets) {
    const p = placeOf(seen);
    if (!p) continue;
    const r = Math.max(1.6, 2.6 - 0.3 * seen.magnitude) * s;
    if (!isClear(p, r)) continue;
    spacing.add(p);
    put(true, LEVELS.length - 1, 0, { centre: roundedPoint(p), radius: r });
  }

  // The catalogue is brightest first already; sorting (stably) keeps that true for any list.
  const byBrightness = [...stars].sort((a, b) => a.magnitude - b.magnitude);
  for (const seen of byBrightness) {
    const p = placeOf(seen);
    if (!p) continue;
    const m = seen.magnitude;
    const r = Math.max(0.7, 2.3 - 0.42 * m) * s;
    if (!isClear(p, r)) continue;
    spacing.add(p);
    let alpha = clamp(1.05 - 0.13 * m, 0.35, 1) * (0.5 + 0.5 * dark);
    if (seen.direction.altitudeDegrees < LOW_ALTITUDE) alpha *= LOW_FADE;
    const glow = glows.reduce((sum, g) => sum + twilightGlow(g.alpha, g.centre, p, layout).alpha, 0);
    alpha *= 1 - Math.min(0.8, 1.5 * glow);
    const tint = m <= BRIGHT_MAGNITUDE ? seen.tint : 0;
    put(false, level(alpha), tint, { centre: roundedPoint(p), radius: r });
  }

  return [...groups.values()]
    .sort((a, b) => Number(a.isPlanet) - Number(b.isPlanet) || a.level - b.level || a.tint - b.tint)
    .map((g) => ({
      colour: g.isPlanet ? PLANET_COLOUR : withAlpha(TINT_COLOURS.get(g.tint) ?? WHITE, LEVELS[g.level]),
      dots: g.dots,
    }));
}
