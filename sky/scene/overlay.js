// Everything sharp drawn over the sky for one moment on one screen: the dotted sun path,
// the sun, the land outlines, a mark with a label for each prayer or sun event, the moon,
// the stars and the landmark shapes. It decides where each mark and label goes, which one
// is stressed, which colour keeps each label readable, and how clashing labels give way.

import { hex, ratio } from './colour.js';
import {
  contains, inset, intersects, makeWindow, maxY, pointOnArc, rect,
} from './layout.js';
import { groundTopY, landY, outline } from './ground.js';
import { backdrop, MINIMUM_RATIO } from './contrast.js';
import { landmarkShapes, standsBeyondLand } from './landmark.js';
import { moonDisc } from './moondisc.js';
import { distanceToSegment, starGroups } from './starfield.js';
import { minutesLeft, sameEvent, skyEvents, stressedOnSky } from '../core/prayer.js';
import { pathAngle } from '../core/sun.js';

/**
 * @typedef {import('./colour.js').Colour} Colour
 * @typedef {import('./layout.js').Layout} Layout
 * @typedef {import('./layout.js').Point} Point
 * @typedef {import('./layout.js').Rect} Rect
 * @typedef {import('./scene.js').Scene} Scene
 * @typedef {import('./moondisc.js').MoonDisc} MoonDisc
 * @typedef {import('./starfield.js').StarGroup} StarGroup
 * @typedef {import('../core/objects.js').SkyObjects} SkyObjects
 * @typedef {import('../paint/words.js').LabelLine} LabelLine
 * @typedef {{ prayer: string, time: number, isApproximate: boolean }} PrayerEvent
 * @typedef {'normal' | 'next' | 'now'} MarkState
 * @typedef {'prayerTimes' | 'sunriseAndSunset' | 'goldenHour' | 'skyOnly'} Markers
 * @typedef {{
 *   markers: Markers, showsAllTimes: boolean, reducesTransparency: boolean,
 *   marksNoon: boolean, noon: number | null, goldenHourEdges: number[],
 * }} OverlayOptions
 * @typedef {{
 *   prayer: string, state: MarkState, start: Point, end: Point, lineWidth: number,
 *   colour: Colour, isOnLand: boolean, dotRadius: number | null, isGoldenHour: boolean,
 *   casing: Colour | null,
 * }} Mark
 *   A stressed mark on the sky is painted over the sun; `casing` outlines it where it
 *   crosses the disc in a colour that would not stand out from it.
 * @typedef {{
 *   prayer: string, lines: LabelLine[], isStressed: boolean, centreX: number, top: number,
 *   width: number, colour: Colour, halo: Colour | null, scale: number, usesSunNames: boolean,
 *   isGoldenHour: boolean, frame: Rect,
 * }} Label
 * @typedef {{ centre: Point, radius: number, colour: Colour }} SunDisc
 */

export const NAVY = Object.freeze(hex(0x0a1c33));
export const PAPER = Object.freeze(hex(0xf4f1ea));
export const AMBER = Object.freeze(hex(0xf2b56b));

/** Degrees the path continues under the horizon at each end: Fajr sits at −15, Isha at 195. */
export const STUB_ANGLE = 15;
/** Every label box is this wide (× scale). */
export const LABEL_WIDTH = 120;

/** Type size, line height and weight of each kind of label line, in board points. */
export const LINE_STYLES = Object.freeze({
  name: Object.freeze({ size: 14, lineHeight: 20, weight: 500, stressedWeight: 600 }),
  quietName: Object.freeze({ size: 13, lineHeight: 18, weight: 400 }),
  time: Object.freeze({ size: 13, lineHeight: 18, weight: 400 }),
  timeLeft: Object.freeze({ size: 13, lineHeight: 18, weight: 600 }),
  now: Object.freeze({ size: 12, lineHeight: 18, weight: 400 }),
});

/**
 * The least type size of any label line, in CSS pixels (the canvas's points): on a small
 * or narrow screen the uniform scale would shrink the smallest line well below it.
 */
export const LEAST_TYPE_SIZE = 11;
const SMALLEST_LINE_SIZE = Math.min(...Object.values(LINE_STYLES).map((style) => style.size));

/**
 * The labels' scale on a layout: the layout's uniform scale, but never so small that a
 * line's type falls below LEAST_TYPE_SIZE. A label's box and the room kept round it grow
 * with it; the marks keep the layout's scale.
 * @param {Layout} layout
 */
export function labelScale(layout) {
  return Math.max(layout.uniformScale, LEAST_TYPE_SIZE / SMALLEST_LINE_SIZE);
}

export const DEFAULT_OPTIONS = Object.freeze({
  markers: 'prayerTimes',
  showsAllTimes: false,
  reducesTransparency: false,
  marksNoon: false,
  noon: null,
  goldenHourEdges: Object.freeze([]),
});

// Board sizes, multiplied by the layout's uniform scale (a mark's) or the labels' scale (a
// label's and the room round it).
const DOT_RADIUS = 3;
const QUIET_INSET = 20;
const QUIET_LAND_SHIFT = 44;
const MARK = Object.freeze({ length: 16, width: 2 });
const STRESSED_MARK = Object.freeze({ length: 24, width: 3 });
const LABEL_INSET = 34;
const LAND_SHIFT = 62;
const BESIDE_MARK_SHIFT = LABEL_WIDTH / 2 + STRESSED_MARK.length / 2 + 8;
const SUN_GLOW_CLEARANCE = 44;
// A label that has to stand by the sun keeps this far off its disc, moving a point at a
// time; it gives up past 200 points, more than the tallest label and the disc together.
const SUN_LABEL_GAP = 6;
const MAX_SUN_STEPS = 200;
// A mark needs 3:1 against what is behind it to be seen (WCAG 2.1, non-text contrast).
const MARK_MINIMUM_RATIO = 3;
// The tallest label is 56 high; a lifted mark's label starts 6 above its point.
const LIFT_ROOM = 50;
const HORIZON_LABEL_DROP = 22;
const LAND_LABEL_DROP = 4;
const QUIET_HORIZON_DROP = 8;
const ONE_LINE = 18;

/** Above this sun altitude (degrees) the sky counts as bright. */
export const BRIGHT_SKY_ALTITUDE = 6;

const PATH_WIDTH = 1.2;
const PATH_DASH = Object.freeze([1, 9]);
const LAND_PATH_COLOUR = Object.freeze(hex(0xffffff, 0.38));

const isSun = (prayer) => prayer === 'sunrise' || prayer === 'maghrib';
const hasSunAngle = (scene) => scene.sunAngleDegrees !== null && scene.sunAngleDegrees !== undefined;

/**
 * Points of the arc at every whole degree from one angle to another, both ends included.
 * @param {Layout} layout
 * @param {number} from degrees
 * @param {number} to degrees
 * @returns {Point[]}
 */
export function arcPoints(layout, from, to) {
  const points = [];
  for (let a = from; a <= to; a++) points.push(pointOnArc(layout, a));
  return points;
}

/**
 * The height of a label's lines.
 * @param {LabelLine[]} lines
 * @param {number} scale
 */
export function labelHeight(lines, scale) {
  return lines.reduce((sum, line) => sum + (LINE_STYLES[line.kind] ?? LINE_STYLES.now).lineHeight, 0) * scale;
}

/**
 * A label's box: centred on its centre x, from its top down through its lines.
 * @param {{ centreX: number, top: number, width: number, lines: LabelLine[], scale: number }} label
 * @returns {Rect}
 */
export function labelFrame(label) {
  return rect(label.centreX - label.width / 2, label.top, label.width, labelHeight(label.lines, label.scale));
}

/**
 * Nine points of a label box: across at 20, 50 and 80 % of its width; down 2 points
 * below its top, at its middle and 2 points above its bottom.
 * @param {Rect} box
 * @returns {Point[]}
 */
export function samplePoints(box) {
  const xs = [0.2, 0.5, 0.8].map((share) => box.x + box.width * share);
  const ys = [box.y + 2, box.y + box.height / 2, box.y + box.height - 2];
  return ys.flatMap((y) => xs.map((x) => ({ x, y })));
}

/**
 * The smallest contrast ratio between a colour and any sample (21 without samples).
 * @param {Colour} colour
 * @param {Colour[]} samples
 */
export function worstRatio(colour, samples) {
  let worst = 21;
  for (const sample of samples) worst = Math.min(worst, ratio(colour, sample));
  return worst;
}

/**
 * The events to mark, each with its state. With prayer times, today's six sky events with
 * at most one stressed (the prayer happening now, else the next event); otherwise Sunrise
 * and Maghrib (and Noon when asked), the next of Sunrise and Maghrib stressed.
 * @param {{ todayTimes: object | null, now: PrayerEvent | null, next: PrayerEvent | null }} status
 * @param {Markers} markers
 * @param {number} moment
 * @param {boolean} [marksNoon]
 * @param {number | null} [noon]
 * @returns {{ event: PrayerEvent, state: MarkState }[]}
 */
export function markedEvents(status, markers, moment, marksNoon = false, noon = null) {
  if (markers === 'skyOnly') return [];
  const sky = skyEvents(status);
  if (markers === 'prayerTimes') {
    const stressed = stressedOnSky(status);
    let stressedOne = false;
    return sky.map((event) => {
      let state = 'normal';
      if (!stressedOne && sameEvent(event, status.now)) state = 'now';
      else if (!stressedOne && sameEvent(event, stressed)) state = 'next';
      if (state !== 'normal') stressedOne = true;
      return { event, state };
    });
  }
  const events = sky.filter((e) => isSun(e.prayer));
  if (marksNoon && status.todayTimes) {
    const time = typeof noon === 'number' && Number.isFinite(noon) ? noon : status.todayTimes.dhuhr;
    events.push({ prayer: 'dhuhr', time, isApproximate: false });
  }
  events.sort((a, b) => a.time - b.time); // stable: equal times keep their order
  let next = null;
  for (const e of events) {
    if (isSun(e.prayer) && e.time > moment && (next === null || e.time < next.time)) next = e;
  }
  return events.map((event) => ({ event, state: event === next ? 'next' : 'normal' }));
}

/**
 * The golden-hour edges that fall strictly between today's Sunrise and Maghrib, as events
 * named `asr` so that they are placed on the path by their time.
 * @param {number[]} moments
 * @param {{ sunrise: number, maghrib: number } | null} todayTimes
 * @returns {PrayerEvent[]}
 */
export function goldenHourEdges(moments, todayTimes) {
  if (!todayTimes) return [];
  return (moments ?? [])
    .filter((m) => m > todayTimes.sunrise && m < todayTimes.maghrib)
    .map((time) => ({ prayer: 'asr', time, isApproximate: false }));
}

/**
 * The angle of a mark on the path: Fajr and Isha on the stubs under the horizon, Sunrise
 * and Maghrib at its ends, anything else by its time between them.
 * @param {string} prayer
 * @param {number} time
 * @param {{ sunrise: number, maghrib: number }} todayTimes
 * @returns {number | null}
 */
export function markAngle(prayer, time, todayTimes) {
  switch (prayer) {
    case 'fajr': return -STUB_ANGLE;
    case 'sunrise': return 0;
    case 'maghrib': return 180;
    case 'isha': return 180 + STUB_ANGLE;
    default: return todayTimes ? pathAngle(time, todayTimes.sunrise, todayTimes.maghrib) : null;
  }
}

/**
 * The lines of a full label: name and time, then the time left for the next event or the
 * now line for the prayer happening now.
 * @param {PrayerEvent} event
 * @param {MarkState} state
 * @param {number} moment
 * @returns {LabelLine[]}
 */
export function labelLines(event, state, moment) {
  const lines = [{ kind: 'name' }, { kind: 'time', time: event.time, isApproximate: Boolean(event.isApproximate) }];
  if (state === 'next') lines.push({ kind: 'timeLeft', minutes: minutesLeft(event, moment) });
  else if (state === 'now') lines.push({ kind: 'now' });
  return lines;
}

/**
 * The unit vector across the path at an angle, towards the inside of the arc: down at the
 * top, towards the centre at the ends.
 * @param {number} angleDegrees
 * @param {Layout} layout
 * @returns {{ dx: number, dy: number }}
 */
export function inwardNormal(angleDegrees, layout) {
  const theta = (angleDegrees * Math.PI) / 180;
  const tx = layout.radiusX * Math.sin(theta);
  const ty = -layout.radiusY * Math.cos(theta);
  const length = Math.hypot(tx, ty);
  if (length === 0) return { dx: 0, dy: 1 };
  const side = layout.isMirrored ? -1 : 1;
  return { dx: (side * -ty) / length + 0, dy: tx / length + 0 };
}

/**
 * The colour of a label and its halo: a first choice by the state, the place and the sun's
 * height; the other colour when only that one reaches the minimum ratio against the nine
 * backdrop samples of the box; and a halo when the colour chosen still falls short.
 * @param {MarkState} state
 * @param {Rect} box
 * @param {boolean} isOnLand
 * @param {Scene} scene
 * @param {Layout} layout
 * @param {MoonDisc | null} moon
 * @returns {{ colour: Colour, halo: Colour | null }}
 */
export function labelColours(state, box, isOnLand, scene, layout, moon) {
  const samples = samplePoints(box).map((p) => backdrop(p, scene, layout, moon));
  const worst = (colour) => worstRatio(colour, samples);
  const altitude = scene.sunAltitudeDegrees;
  let colour;
  let other;
  if (state === 'now') {
    colour = !isOnLand && altitude > BRIGHT_SKY_ALTITUDE ? NAVY : AMBER;
    other = NAVY;
  } else {
    if (isOnLand || altitude < 0) colour = PAPER;
    else if (altitude > BRIGHT_SKY_ALTITUDE) colour = NAVY;
    else colour = worst(NAVY) >= worst(PAPER) ? NAVY : PAPER;
    other = colour === NAVY ? PAPER : NAVY;
  }
  if (worst(colour) < MINIMUM_RATIO && worst(other) >= MINIMUM_RATIO) colour = other;
  const halo = worst(colour) < MINIMUM_RATIO ? (colour === NAVY ? PAPER : NAVY) : null;
  return { colour, halo };
}

/**
 * A mark's colour: on land, amber for the prayer happening now and paper for the rest; on
 * the sky, its label's colour.
 * @param {MarkState} state
 * @param {boolean} isOnLand
 * @param {Colour} labelColour
 * @returns {Colour}
 */
export function markColour(state, isOnLand, labelColour) {
  if (!isOnLand) return labelColour;
  return state === 'now' ? AMBER : PAPER;
}

/**
 * The angle at which a mark under the horizon stands: Fajr and Isha move up their stub, a
 * degree at a time, until a label under them fits above the safe area's bottom (but no
 * closer than a degree to the horizon).
 */
function liftedAngle(angle, layout, safeArea) {
  if (angle >= 0 && angle <= 180) return { angle, lifted: false };
  const end = angle < 90 ? 0 : 180;
  const room = LIFT_ROOM * labelScale(layout);
  let lifted = false;
  while (Math.abs(angle - end) > 1) {
    if (pointOnArc(layout, angle).y + room <= maxY(safeArea)) break;
    angle += angle < end ? 1 : -1;
    lifted = true;
  }
  return { angle, lifted };
}

/**
 * True when a box comes within a gap of a disc.
 * @param {Rect} box
 * @param {{ centre: Point, radius: number }} disc
 * @param {number} gap
 */
export function nearDisc(box, disc, gap) {
  const { x, y } = disc.centre;
  const dx = Math.max(box.x - x, 0, x - (box.x + box.width));
  const dy = Math.max(box.y - y, 0, y - (box.y + box.height));
  return Math.hypot(dx, dy) < disc.radius + gap;
}

/**
 * Where a label stands on the sky: inside the arc by its inset, or beside its mark; on the
 * other side when its box would come near the sun or cover the moon. With the sun next to
 * the mark the other side can lie across the disc as well: the label then moves on, away
 * from its mark, until it is clear of the disc, and where the safe area stops it there it
 * does the same on the first side.
 */
function skyLabelPlace(point, n, inset_, h1, height, besideMark, scene, layout, moon, safeArea) {
  const s = layout.uniformScale;
  // The label keeps a readable size (see labelScale); the sun keeps the picture's scale.
  const ls = labelScale(layout);
  const width = LABEL_WIDTH * ls;
  // Each side with the way it moves on: along the normal, or sideways beside the mark.
  const sides = besideMark
    ? [1, -1].map((way) => {
      const dx = (n.dx < 0 ? -1 : 1) * way;
      return { centreX: point.x + dx * BESIDE_MARK_SHIFT * ls, top: point.y - h1, dx, dy: 0 };
    })
    : [
      { centreX: point.x + n.dx * inset_, top: point.y + n.dy * inset_ - h1, dx: n.dx, dy: n.dy },
      { centreX: point.x - n.dx * inset_, top: point.y - n.dy * inset_ - height + h1, dx: -n.dx, dy: -n.dy },
    ];
  const boxOf = (side) => rect(side.centreX - width / 2, side.top, width, height);
  const sun = hasSunAngle(scene)
    ? { centre: pointOnArc(layout, scene.sunAngleDegrees), radius: (scene.appearance.sunDiameter / 2) * s }
    : null;
  const glowReach = sun === null ? 0 : sun.radius + SUN_GLOW_CLEARANCE * s;
  const behind = (box) => (sun !== null && contains(inset(box, -glowReach, -glowReach), sun.centre))
    || (moon !== null && contains(inset(box, -moon.radius, -moon.radius), moon.centre));
  const order = behind(boxOf(sides[0])) ? [sides[1], sides[0]] : sides;
  if (sun === null) return order[0];

  // A side moved clear of the disc, or none when even the place the safe area leaves it
  // (see `place`) is on the disc.
  const gap = SUN_LABEL_GAP * s;
  const kept = (side) => ({ ...side, top: Math.max(Math.min(side.top, maxY(safeArea) - height), safeArea.y) });
  const clear = (side) => {
    let moved = side;
    for (let step = 1; step <= MAX_SUN_STEPS && nearDisc(boxOf(moved), sun, gap); step++) {
      moved = { ...side, centreX: side.centreX + side.dx * step * s, top: side.top + side.dy * step * s };
    }
    return nearDisc(boxOf(kept(moved)), sun, gap) ? null : moved;
  };
  return clear(order[0]) ?? clear(order[1]) ?? order[0];
}

/**
 * A mark and its label for one event, or null when the event has no place on the path.
 * @param {PrayerEvent} event
 * @param {MarkState} state
 * @param {{ sunrise: number, maghrib: number }} todayTimes
 * @param {Scene} scene
 * @param {Layout} layout
 * @param {Rect} safeArea
 * @param {number} moment
 * @param {MoonDisc | null} moon
 * @param {boolean} usesSunNames
 * @param {boolean} quiet a dot with a one-line name
 * @param {boolean} besideMark the label stands beside its mark (golden-hour edges)
 * @returns {{ mark: Mark, label: Label } | null}
 */
export function place(event, state, todayTimes, scene, layout, safeArea, moment, moon, usesSunNames, quiet, besideMark) {
  const first = markAngle(event.prayer, event.time, todayTimes);
  if (first === null || !Number.isFinite(first)) return null;
  const s = layout.uniformScale;
  const ls = labelScale(layout);
  const size = state === 'normal' ? MARK : STRESSED_MARK;
  const length = size.length * s;
  const lineWidth = size.width * s;
  const lines = quiet ? [{ kind: 'quietName' }] : labelLines(event, state, moment);
  const height = labelHeight(lines, ls);
  const isOnLand = first <= 0 || first >= 180;
  const { angle, lifted } = liftedAngle(first, layout, safeArea);
  const point = pointOnArc(layout, angle);
  const atHorizon = angle === 0 || angle === 180;

  let start;
  let end;
  if (quiet) {
    start = point;
    end = point;
  } else if (atHorizon) {
    start = point;
    end = { x: point.x, y: point.y + length };
  } else {
    const n = inwardNormal(angle, layout);
    start = { x: point.x - (n.dx * length) / 2, y: point.y - (n.dy * length) / 2 };
    end = { x: point.x + (n.dx * length) / 2, y: point.y + (n.dy * length) / 2 };
  }

  const h1 = (LINE_STYLES[lines[0].kind].lineHeight * ls) / 2;
  let centreX;
  let top;
  if (isOnLand) {
    const inward = (angle < 90 ? 1 : -1) * (layout.isMirrored ? -1 : 1);
    const shift = lifted ? LAND_SHIFT + LABEL_WIDTH : quiet ? QUIET_LAND_SHIFT : LAND_SHIFT;
    centreX = point.x + inward * shift * ls;
    if (quiet && atHorizon) top = point.y + QUIET_HORIZON_DROP * ls;
    else top = point.y + (atHorizon ? HORIZON_LABEL_DROP : LAND_LABEL_DROP) * ls - h1;
  } else {
    const n = inwardNormal(angle, layout);
    const labelInset = (quiet ? QUIET_INSET : LABEL_INSET) * ls;
    ({ centreX, top } = skyLabelPlace(point, n, labelInset, h1, height, besideMark, scene, layout, moon, safeArea));
  }
  top = Math.max(Math.min(top, maxY(safeArea) - height), safeArea.y);

  const width = LABEL_WIDTH * ls;
  const frame = rect(centreX - width / 2, top, width, height);
  const { colour, halo } = labelColours(state, frame, isOnLand, scene, layout, moon);
  return {
    mark: {
      prayer: event.prayer,
      state,
      start,
      end,
      lineWidth,
      colour: markColour(state, isOnLand, colour),
      isOnLand,
      dotRadius: quiet ? DOT_RADIUS * s : null,
      isGoldenHour: false,
      casing: null,
    },
    label: {
      prayer: event.prayer,
      lines,
      isStressed: state !== 'normal',
      centreX,
      top,
      width,
      colour,
      halo,
      scale: ls,
      usesSunNames,
      isGoldenHour: false,
      frame,
    },
  };
}

/**
 * The casing a mark needs over the sun: none for a mark that is not stressed, stands on
 * land, keeps off the disc or stands out from it; otherwise NAVY or PAPER, whichever
 * stands out more from the disc.
 * @param {Mark} mark
 * @param {SunDisc | null} sun
 * @returns {Colour | null}
 */
export function markCasing(mark, sun) {
  if (!sun || mark.state === 'normal' || mark.isOnLand) return null;
  if (distanceToSegment(sun.centre, mark.start, mark.end) > sun.radius + mark.lineWidth / 2) return null;
  if (ratio(mark.colour, sun.colour) >= MARK_MINIMUM_RATIO) return null;
  return ratio(NAVY, sun.colour) >= ratio(PAPER, sun.colour) ? NAVY : PAPER;
}

const withTop = (label, top, lines = label.lines) => {
  const moved = { ...label, top, lines };
  moved.frame = labelFrame(moved);
  return moved;
};

/**
 * Labels after clashes are resolved: stressed labels stay put and are handled first; a
 * label that overlaps one already handled moves a line down, or keeps only its time line.
 * The labels come back in the order given; a label that moved is a new record.
 * @param {Label[]} labels
 * @param {Rect} safeArea
 * @returns {Label[]}
 */
export function separate(labels, safeArea) {
  const order = [...labels.keys()].sort((a, b) => Number(labels[b].isStressed) - Number(labels[a].isStressed) || a - b);
  const handled = [];
  const result = [...labels];
  const clashes = (frame) => handled.some((other) => intersects(frame, other));
  for (const i of order) {
    let label = labels[i];
    if (!label.isStressed && clashes(label.frame)) {
      const step = ONE_LINE * label.scale;
      const lower = (l) => Math.min(l.top + step, maxY(safeArea) - labelHeight(l.lines, l.scale));
      const down = withTop(label, lower(label));
      const hasTime = label.lines.some((line) => line.kind === 'time');
      if (!clashes(down.frame) || !hasTime) {
        label = down;
      } else {
        const cut = withTop(label, label.top, label.lines.filter((line) => line.kind === 'time'));
        label = clashes(cut.frame) ? withTop(cut, lower(cut)) : cut;
      }
    }
    result[i] = label;
    handled.push(label.frame);
  }
  return result;
}

/**
 * The overlay for one moment on one screen.
 * @param {Scene} scene
 * @param {{ todayTimes: object | null, now: PrayerEvent | null, next: PrayerEvent | null }} status
 * @param {number} moment
 * @param {Layout} layout
 * @param {Rect} safeArea
 * @param {Partial<OverlayOptions>} [options]
 * @param {SkyObjects | null} [objects]
 */
export function makeOverlay(scene, status, moment, layout, safeArea, options = {}, objects = null) {
  const opts = { ...DEFAULT_OPTIONS };
  for (const [key, value] of Object.entries(options ?? {})) if (value !== undefined) opts[key] = value;
  const s = layout.uniformScale;
  const look = scene.appearance;

  // 1. The sky window and the moon.
  const window = objects ? makeWindow(layout, objects.latitude) : null;
  const moon = window && objects.moon ? moonDisc(objects.moon, window, safeArea, Boolean(opts.reducesTransparency)) : null;

  // 2. The sun.
  const sun = hasSunAngle(scene)
    ? { centre: pointOnArc(layout, scene.sunAngleDegrees), radius: (look.sunDiameter / 2) * s, colour: look.sunDisc }
    : null;

  // 3. Paths.
  const skyOnly = opts.markers === 'skyOnly';
  const usesSunNames = opts.markers === 'sunriseAndSunset' || opts.markers === 'goldenHour';

  // 4. Marks and labels.
  const marks = [];
  let labels = [];
  const todayTimes = status?.todayTimes ?? null;
  if (!skyOnly && todayTimes) {
    for (const { event, state } of markedEvents(status, opts.markers, moment, opts.marksNoon, opts.noon)) {
      const quiet = state === 'normal' && !opts.showsAllTimes;
      const placed = place(event, state, todayTimes, scene, layout, safeArea, moment, moon, usesSunNames, quiet, false);
      if (!placed) continue;
      marks.push(placed.mark);
      labels.push(placed.label);
    }
    if (opts.markers === 'goldenHour') {
      for (const event of goldenHourEdges(opts.goldenHourEdges, todayTimes)) {
        const placed = place(event, 'normal', todayTimes, scene, layout, safeArea, moment, moon, true, !opts.showsAllTimes, true);
        if (!placed) continue;
        marks.push({ ...placed.mark, isGoldenHour: true });
        labels.push({ ...placed.label, isGoldenHour: true });
      }
    }
    const separated = separate(labels, safeArea);
    // A label that gave way stands on another backdrop: its colours are chosen again there.
    labels = separated.map((label, i) => {
      if (label === labels[i]) return label;
      const { state, isOnLand } = marks[i];
      const { colour, halo } = labelColours(state, label.frame, isOnLand, scene, layout, moon);
      marks[i] = { ...marks[i], colour: markColour(state, isOnLand, colour) };
      return { ...label, colour, halo };
    });
    for (const [i, mark] of marks.entries()) {
      const casing = markCasing(mark, sun);
      if (casing) marks[i] = { ...mark, casing };
    }
  }

  // 5. Landmark shapes: made once per scene and layout, the same ones the backdrop samples.
  const shapes = landmarkShapes(scene, layout);

  // 6. Stars, clear of everything placed above.
  const stars = window
    ? starGroups(objects.stars ?? [], objects.planets ?? [], objects.sunAltitudeDegrees, scene, window, safeArea, labels, marks, moon,
      shapes.map((shape) => shape.outline))
    : [];

  return {
    skyPath: skyOnly ? null : arcPoints(layout, 0, 180),
    landPaths: skyOnly ? null : [arcPoints(layout, -STUB_ANGLE, 0), arcPoints(layout, 180, 180 + STUB_ANGLE)],
    skyPathColour: look.arcLine,
    landPathColour: LAND_PATH_COLOUR,
    pathLineWidth: PATH_WIDTH * s,
    pathDash: PATH_DASH.map((d) => d * s),
    land: outline(layout, groundTopY),
    mainLand: outline(layout, landY),
    landColour: look.land,
    sun,
    marks,
    labels,
    moon,
    stars,
    landmark: shapes.map((shape) => shape.outline),
    landmarkColours: shapes.map((shape) => shape.colour),
    landmarkIsClipped: scene.scenery?.kind !== 'landmark' || standsBeyondLand(scene.scenery.placement),
  };
}
