// The sun for a place: where it stands at a moment, its day (noon, and whether it rises and
// sets, stays up or stays down) and the day's light (first and last light, golden hours).

import { Body, MakeTime, Observer, Equator, Horizon, SearchAltitude } from './astronomy.js';
import { solarTimesByMinute } from './rounding.js';
import { J2000_MS, daysSinceJ2000, startOfDay } from './time.js';

/** Apparent altitude of the sun's centre when its upper edge touches the horizon. */
export const HORIZON_ALTITUDE = -0.27;
/** First and last light: the end and start of civil twilight. */
export const CIVIL_TWILIGHT = -6;
/** The golden band of the sun's (geometric) altitude. */
export const GOLDEN_LOW = -4;
export const GOLDEN_HIGH = 6;

const MS_PER_DAY = 86_400_000;
const MINUTE_MS = 60_000;
const HOUR_MS = 3_600_000;
const SAMPLE_STEP_MS = 10 * MINUTE_MS;
const SAMPLES = 145; // every 10 minutes over 24 hours, both ends included
const REFINE_MINUTES = 10;

/**
 * @typedef {{ latitude: number, longitude: number }} Location
 * @typedef {{ azimuthDegrees: number, altitudeDegrees: number }} Direction
 * @typedef {{ year: number, month: number, day: number }} CalendarDay
 * @typedef {{
 *   noon: number, noonAltitudeDegrees: number,
 *   kind: 'risesAndSets' | 'alwaysUp' | 'alwaysDown',
 *   sunrise?: number, sunset?: number,
 * }} SunDay
 * @typedef {{ start: number, end: number }} Span
 * @typedef {{ firstLight: number | null, lastLight: number | null, goldenHours: Span[] }} SunLight
 */

/** The astronomy library's time for a moment. */
export function astroTime(moment) {
  return MakeTime(daysSinceJ2000(moment));
}

/** The moment of an astronomy library time. */
export function dateOf(time) {
  return J2000_MS + time.ut * MS_PER_DAY;
}

const LOCATION_ERROR = 'A city needs a latitude (-90 to 90) and a longitude (-180 to 180)';

/**
 * The library's observer at height 0. Refuses a location without finite coordinates in
 * range, since the library would otherwise answer with NaN far from the caller.
 * @param {Location} location
 */
export function observer(location) {
  const latitude = location?.latitude;
  const longitude = location?.longitude;
  if (!Number.isFinite(latitude) || !Number.isFinite(longitude) ||
      Math.abs(latitude) > 90 || Math.abs(longitude) > 180) {
    throw new Error(LOCATION_ERROR);
  }
  return new Observer(latitude, longitude, 0);
}

/**
 * Azimuth and altitude of a body for an observer: topocentric equatorial coordinates of
 * date with aberration, turned to the horizon.
 * @param {string} body the library's body name (`Body.Sun`, `Body.Moon`, ...)
 * @param {Location} location
 * @param {number} moment
 * @param {'normal' | null} [refraction] `normal` for the apparent altitude, none for the geometric one
 * @returns {Direction}
 */
export function bodyDirection(body, location, moment, refraction = null) {
  const where = observer(location);
  const time = astroTime(moment);
  const eq = Equator(body, time, where, true, true);
  const hor = Horizon(time, where, eq.ra, eq.dec, refraction === 'normal' ? 'normal' : undefined);
  let azimuth = hor.azimuth % 360;
  if (azimuth < 0) azimuth += 360;
  return { azimuthDegrees: azimuth, altitudeDegrees: hor.altitude };
}

/** The sun's direction with normal refraction. */
export function sunCoordinates(location, moment) {
  return bodyDirection(Body.Sun, location, moment, 'normal');
}

/** The sun's apparent altitude (normal refraction), in degrees. */
export function sunAltitude(location, moment) {
  return bodyDirection(Body.Sun, location, moment, 'normal').altitudeDegrees;
}

/** The sun's altitude without refraction, in degrees; prayer angles are geometric. */
export function sunGeometricAltitude(location, moment) {
  return bodyDirection(Body.Sun, location, moment, null).altitudeDegrees;
}

/** Altitude samples every 10 minutes over the 24 hours from the start of the day. */
function sampleDay(location, start) {
  const samples = new Array(SAMPLES);
  for (let i = 0; i < SAMPLES; i++) {
    const time = start + i * SAMPLE_STEP_MS;
    samples[i] = { time, altitude: sunAltitude(location, time) };
  }
  return samples;
}

/** Noon by the samples, then refined minute by minute around the highest one. */
function findNoon(location, samples) {
  let rough = samples[0];
  for (const s of samples) if (s.altitude > rough.altitude) rough = s;
  let best = rough;
  for (let m = -REFINE_MINUTES; m <= REFINE_MINUTES; m++) {
    const time = rough.time + m * MINUTE_MS;
    const altitude = sunAltitude(location, time);
    if (altitude > best.altitude) best = { time, altitude };
  }
  return best;
}

/** Sunrise and sunset interpolated between neighbouring samples, where the samples cross. */
function interpolatedCrossings(samples) {
  let sunrise = null;
  let sunset = null;
  for (let i = 0; i + 1 < samples.length; i++) {
    const a = samples[i];
    const b = samples[i + 1];
    const at = a.time + SAMPLE_STEP_MS * (HORIZON_ALTITUDE - a.altitude) / (b.altitude - a.altitude);
    if (sunrise === null && a.altitude <= HORIZON_ALTITUDE && b.altitude > HORIZON_ALTITUDE) sunrise = at;
    if (a.altitude > HORIZON_ALTITUDE && b.altitude <= HORIZON_ALTITUDE) sunset = at;
  }
  return { sunrise, sunset };
}

/**
 * The sun's day for a calendar day in a zone. The window is always 24 hours from the
 * start of the day, also on days of 23 or 25 clock hours.
 * @param {Location} location
 * @param {CalendarDay} day
 * @param {string} zone
 * @returns {SunDay}
 */
export function sunDay(location, day, zone) {
  observer(location);
  const samples = sampleDay(location, startOfDay(day, zone));
  const { time: noon, altitude: noonAltitudeDegrees } = findNoon(location, samples);
  if (samples.every((s) => s.altitude > HORIZON_ALTITUDE)) {
    return { noon, noonAltitudeDegrees, kind: 'alwaysUp' };
  }
  if (samples.every((s) => s.altitude <= HORIZON_ALTITUDE)) {
    return { noon, noonAltitudeDegrees, kind: 'alwaysDown' };
  }
  // Where the prayer-time library gives a whole day, its minute-rounded transit, sunrise and
  // sunset are taken, so that the sky's sunrise and sunset marks fall on the same minutes as
  // the prayer times drawn beside them.
  const library = solarTimesByMinute(location, day);
  if (library) {
    return {
      noon: library.transit, noonAltitudeDegrees, kind: 'risesAndSets', sunrise: library.sunrise, sunset: library.sunset,
    };
  }
  const { sunrise, sunset } = interpolatedCrossings(samples);
  if (sunrise !== null && sunset !== null && sunrise < sunset) {
    return { noon, noonAltitudeDegrees, kind: 'risesAndSets', sunrise, sunset };
  }
  return { noon, noonAltitudeDegrees, kind: noonAltitudeDegrees > HORIZON_ALTITUDE ? 'alwaysUp' : 'alwaysDown' };
}

/**
 * The angle on the sun's path: 0 at sunrise (the east end), 90 halfway, 180 at Maghrib;
 * moments outside the day give angles below 0 or above 180. None when the day has no length.
 * @returns {number | null}
 */
export function pathAngle(moment, sunrise, maghrib) {
  if (typeof sunrise !== 'number' || typeof maghrib !== 'number') return null;
  const length = maghrib - sunrise;
  if (!(length > 0)) return null;
  return ((moment - sunrise) / length) * 180;
}

/**
 * When the sun's centre next passes a geometric altitude, rising or setting, within 12 hours
 * of the start.
 * @param {Location} location
 * @param {number} altitude degrees, without refraction
 * @param {1 | -1 | 'rising' | 'setting'} direction
 * @param {number} start moment
 * @returns {number | null}
 */
export function crossing(location, altitude, direction, start) {
  const sign = direction === 'rising' || direction === 1 ? +1 : direction === 'setting' || direction === -1 ? -1 : NaN;
  if (Number.isNaN(sign)) throw new Error(`A crossing is rising (+1) or setting (-1), not ${String(direction)}`);
  const time = SearchAltitude(Body.Sun, observer(location), sign, astroTime(start), 0.5, altitude);
  return time ? dateOf(time) : null;
}

/**
 * The day's light around a noon: first and last light, and the golden hours.
 * @param {Location} location
 * @param {number} noon
 * @returns {SunLight}
 */
export function sunLight(location, noon) {
  const morning = noon - 12 * HOUR_MS;
  const rise = (altitude) => crossing(location, altitude, +1, morning);
  const set = (altitude) => crossing(location, altitude, -1, noon);
  const firstLight = rise(CIVIL_TWILIGHT);
  const lastLight = set(CIVIL_TWILIGHT);
  const lowRise = rise(GOLDEN_LOW);
  const lowSet = set(GOLDEN_LOW);
  const highRise = rise(GOLDEN_HIGH);
  const highSet = set(GOLDEN_HIGH);
  const goldenHours = [];
  if (highRise !== null && highSet !== null) {
    if (lowRise !== null) goldenHours.push({ start: lowRise, end: highRise });
    if (lowSet !== null) goldenHours.push({ start: highSet, end: lowSet });
  } else if (lowRise !== null && lowSet !== null && sunGeometricAltitude(location, noon) < GOLDEN_HIGH) {
    // The sun never climbs out of the golden band: one span over the whole day.
    goldenHours.push({ start: lowRise, end: lowSet });
  }
  return { firstLight, lastLight, goldenHours };
}

/** The golden hour that ends by noon, or none. */
export function morningGoldenHour(light, noon) {
  return light.goldenHours.find((span) => span.start < noon && span.end <= noon) ?? null;
}

/** The golden hour that starts at or after noon, or none. */
export function eveningGoldenHour(light, noon) {
  return light.goldenHours.findLast((span) => span.start >= noon) ?? null;
}
