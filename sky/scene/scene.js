// The part of a picture that does not depend on the screen: the sky's look for the sun's
// height, the height of the sun's arc, where the sun stands on it, the twilight glow on
// each side, the scenery and which way the picture faces.
//
// The sun stands on a drawn arc from the east end (0) over the top (90) to the west end
// (180), placed by clock time between the day's sunrise and Maghrib rather than by its
// real azimuth, so the prayer marks on the same arc line up with it; near the horizon its
// height follows its real altitude, so it rises and sets with the real sun.

import { dayOf } from '../core/time.js';
import { sunDay, sunCoordinates, pathAngle, HORIZON_ALTITUDE } from '../core/sun.js';
import {
  arcRadiusYDesign, offsetDegrees, pointOnArc, windowPoint, WINDOW_WIDTH,
} from './layout.js';
import { appearance, twilightGlowAlpha } from './palette.js';

/**
 * @typedef {{ latitude: number, longitude: number }} Location
 * @typedef {{ kind: string, landmark?: { name: string, standsByWater: boolean } }} Scenery
 * @typedef {{ noon: number, noonAltitudeDegrees: number, kind: 'risesAndSets' | 'alwaysUp' | 'alwaysDown',
 *   sunrise?: number, sunset?: number }} SunDay
 * @typedef {{ sunrise: number, maghrib: number }} DayTimes
 * @typedef {{ alpha: number, azimuthDegrees: number }} GlowUnderSun
 * @typedef {{
 *   appearance: import('./palette.js').Look, arcRadiusYDesign: number,
 *   sunAngleDegrees: number | null, eastGlowAlpha: number, westGlowAlpha: number,
 *   glowUnderSun: GlowUnderSun | null,
 *   sunAltitudeDegrees: number, scenery: Scenery, facesNorth: boolean, sunDay: SunDay,
 * }} Scene
 *   The twilight glow stands at the arc's ends, shared by `eastShare`, on a day the sun
 *   crosses the horizon; on a day it stays below, the whole glow is `glowUnderSun`, on the
 *   horizon under the sun, and the ends have none.
 * @typedef {import('./layout.js').Layout} Layout
 * @typedef {import('./layout.js').Point} Point
 */

/** What stands under the sky when nothing else is chosen. */
export const DESERT = Object.freeze({ kind: 'desert' });

const HALF_DAY_SECONDS = 43_200;
const DAY_SECONDS = 86_400;
const LOWEST_ALTITUDE = -18;
const HIGHEST_ALTITUDE = 20;
const DEGREE = Math.PI / 180;
/** Below this apparent altitude (degrees) the disc is drawn towards the real sun's height. */
export const LOW_SUN_ALTITUDE = 6;
// A day whose noon barely clears the horizon still gets a finite scale.
const MIN_CLIMB = 0.01;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/**
 * The nearest whole number, halves away from zero, never −0.
 * @param {number} x
 */
export function roundHalfAway(x) {
  const a = Math.abs(x);
  // Comparing the fraction avoids Math.floor(a + 0.5), which rounds 0.49999999999999994 up.
  let r = Math.floor(a);
  if (a - r >= 0.5) r += 1;
  const signed = x < 0 ? -r : r;
  return signed === 0 ? 0 : signed;
}

/** x rounded to 1 ÷ per (per = 100 rounds to 0.01). */
function roundTo(x, per) {
  const r = roundHalfAway(x * per) / per;
  return r === 0 ? 0 : r;
}

/**
 * The ground under a scenery: the sea for the sea and for a landmark that stands by water.
 * @param {Scenery} scenery
 * @returns {'land' | 'sea'}
 */
export function groundOf(scenery) {
  if (scenery.kind === 'sea') return 'sea';
  if (scenery.kind === 'landmark' && scenery.landmark?.standsByWater) return 'sea';
  return 'land';
}

/**
 * Hours from noon, folded into −12 up to but not including +12.
 * @param {number} moment
 * @param {number} noon
 */
export function hoursFromNoon(moment, noon) {
  const s = (moment - noon) / 1000;
  return (s - DAY_SECONDS * Math.floor((s + HALF_DAY_SECONDS) / DAY_SECONDS)) / 3600;
}

/**
 * The share of the twilight glow on the east side: all of it in the morning, none in the
 * afternoon and evening, shared evenly at midnight and moving over in the hour either side.
 * @param {number} moment
 * @param {number} noon
 */
export function eastShare(moment, noon) {
  const h = hoursFromNoon(moment, noon);
  if (h <= -11) return 0.5 + 0.5 * (h + 12);
  if (h < 0) return 1;
  if (h < 11) return 0;
  return 0.5 * (h - 11);
}

/**
 * The height of the disc's centre over the horizon, in arc units, for a low sun: from the
 * clock's height at the top of the low band (LOW_SUN_ALTITUDE) it moves over to a height
 * that follows the sun's real altitude, and is all that height at the horizon crossing.
 * That height puts the disc's top edge on the horizon when the real sun's is (so a
 * Maghrib reckoned below the horizon, as Tehran's at 4.5°, no longer keeps a set sun in
 * the sky) and the disc's centre at the arc's top at noon, growing evenly with altitude.
 * @param {number} clockHeight the height the clock's angle gives
 * @param {number} altitude the sun's apparent altitude now, degrees
 * @param {number} noonAltitude the day's highest apparent altitude, degrees
 * @param {number} radiusY the arc's vertical radius
 * @param {number} radius the disc's radius, in the same units
 */
export function lowSunHeight(clockHeight, altitude, noonAltitude, radiusY, radius) {
  const t = clamp((LOW_SUN_ALTITUDE - altitude) / (LOW_SUN_ALTITUDE - HORIZON_ALTITUDE), 0, 1);
  // Eased at both ends, so the disc's speed changes without a jolt.
  const towardsReal = t * t * (3 - 2 * t);
  const climb = Math.max(noonAltitude - HORIZON_ALTITUDE, MIN_CLIMB);
  const real = -radius + ((radiusY + radius) * (altitude - HORIZON_ALTITUDE)) / climb;
  return clockHeight + (real - clockHeight) * towardsReal;
}

/**
 * The sun's angle on the arc, or null when it is not drawn. Between sunrise and Maghrib it
 * runs 0 to 180 by clock time, so it meets each prayer's mark at its time; low in the sky
 * its height is drawn towards the real sun's (see `lowSunHeight`), so the disc rises and
 * sets with the real sun, and it is not drawn once none of it would show.
 * @param {number} moment
 * @param {SunDay} day
 * @param {DayTimes | null} times today's prayer times, or null
 * @param {number} radiusYDesign the arc's vertical radius
 * @param {number} sunDiameter the disc's diameter, in the same units
 * @param {number} altitude the sun's apparent altitude at the moment, degrees
 * @returns {number | null}
 */
export function sunAngle(moment, day, times, radiusYDesign, sunDiameter, altitude) {
  if (day.kind === 'alwaysUp') {
    return clamp(90 + (hoursFromNoon(moment, day.noon) / 12) * 90, 0, 180);
  }
  if (day.kind !== 'risesAndSets') return null;
  const useTimes = times != null && times.sunrise != null && times.maghrib != null;
  const clock = useTimes
    ? pathAngle(moment, times.sunrise, times.maghrib)
    : pathAngle(moment, day.sunrise, day.sunset);
  if (clock === null) return null;
  const radius = sunDiameter / 2;
  if (!(altitude < LOW_SUN_ALTITUDE)) {
    const dip = Math.asin(Math.min(1, radius / radiusYDesign)) / DEGREE;
    return clock >= -dip && clock <= 180 + dip ? clock : null;
  }
  // Far outside the day the clock's angle runs on round the ellipse; only its side counts.
  const clockHeight = radiusYDesign * Math.sin(clamp(clock, -90, 270) * DEGREE);
  const height = lowSunHeight(clockHeight, altitude, day.noonAltitudeDegrees, radiusYDesign, radius);
  if (height < -radius) return null;
  const rise = Math.asin(clamp(height / radiusYDesign, -1, 1)) / DEGREE;
  return clock <= 90 ? rise : 180 - rise;
}

/**
 * A scene's twilight glows on a layout, each with its strength and its centre on the
 * horizon: the east and west ends of the arc, and the glow under a sun that stays down,
 * whose azimuth is placed as the sky window places it (at the window's edge beyond it).
 * @param {Pick<Scene, 'eastGlowAlpha' | 'westGlowAlpha'> & Partial<Pick<Scene, 'glowUnderSun' | 'facesNorth'>>} scene
 * @param {Layout} layout
 * @returns {{ alpha: number, centre: Point }[]}
 */
export function twilightGlows(scene, layout) {
  const glows = [
    { alpha: scene.eastGlowAlpha, centre: pointOnArc(layout, 0) },
    { alpha: scene.westGlowAlpha, centre: pointOnArc(layout, 180) },
  ];
  const under = scene.glowUnderSun;
  if (under) {
    const window = { layout, facesNorth: Boolean(scene.facesNorth) };
    const half = WINDOW_WIDTH / 2;
    const offset = clamp(offsetDegrees(window, under.azimuthDegrees), -half, half);
    glows.push({ alpha: under.alpha, centre: windowPoint(window, offset, 0) });
  }
  return glows;
}

/**
 * The scene at a moment.
 * @param {Location} location
 * @param {string} zone IANA name
 * @param {number} moment ms since the epoch
 * @param {DayTimes | null} [times] today's prayer times, or null
 * @param {Scenery} [scenery]
 * @returns {Scene}
 */
export function makeScene(location, zone, moment, times = null, scenery = DESERT) {
  const day = sunDay(location, dayOf(moment, zone), zone);
  // The look and the glow come from the altitude as it is; only the record keeps it rounded.
  const { altitudeDegrees: altitude, azimuthDegrees: azimuth } = sunCoordinates(location, moment);
  const look = appearance(altitude);
  const radiusY = arcRadiusYDesign(day.noonAltitudeDegrees);
  const angle = sunAngle(moment, day, times, radiusY, look.sunDiameter, altitude);
  const glow = twilightGlowAlpha(altitude);
  // A sun that never rises lights the sky over where it is, not at either end of an arc
  // it never travels: at noon in a polar night that is due south (or north).
  const staysDown = day.kind === 'alwaysDown';
  const atEnds = staysDown ? 0 : glow;
  const share = eastShare(moment, day.noon);
  return {
    appearance: look,
    arcRadiusYDesign: radiusY,
    sunAngleDegrees: angle === null ? null : roundTo(angle, 100),
    eastGlowAlpha: roundTo(atEnds * share, 1000),
    westGlowAlpha: roundTo(atEnds * (1 - share), 1000),
    glowUnderSun: staysDown ? { alpha: roundTo(glow, 1000), azimuthDegrees: roundTo(azimuth, 10) } : null,
    sunAltitudeDegrees: roundTo(clamp(altitude, LOWEST_ALTITUDE, HIGHEST_ALTITUDE), 10),
    scenery,
    facesNorth: location.latitude < 0,
    sunDay: day,
  };
}
