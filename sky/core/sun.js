// The sun for a place: where it stands at a moment, its day (noon, and whether it rises and
// sets, stays up or stays down) and the day's light (first and last light, golden hours).

import { Body, MakeTime, Observer, Equator, Horizon, SearchAltitude, SiderealTime } from './astronomy.js';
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

/**
 * The sun's altitude every 10 minutes over the 24 hours from a start, both ends included,
 * each worked out only when first asked for: most days need about ten of the 145.
 * @returns {(i: number) => number} the altitude at sample i
 */
function daySamples(location, start) {
  const altitudes = new Array(SAMPLES);
  return (i) => (altitudes[i] ??= sunAltitude(location, start + i * SAMPLE_STEP_MS));
}

/**
 * From step `i`, steps towards higher values (or lower ones, for `sign` −1) while a
 * neighbour within `low` to `high` is strictly further; gives the step where it stops.
 */
function climb(value, i, low, high, sign) {
  for (;;) {
    const here = sign * value(i);
    if (i > low && sign * value(i - 1) > here) i -= 1;
    else if (i < high && sign * value(i + 1) > here) i += 1;
    else return i;
  }
}

/**
 * The sun's hour angle at a moment, in hours from 0 up to 24: the local sidereal time
 * less the sun's right ascension (topocentric and of date, as `bodyDirection` has it).
 * The day's culminations are reckoned from this rather than searched for with the
 * library's SearchHourAngle: the library reuses the nutation of the last moment it worked
 * out for any moment within a tenth of a second, so a search that ended next to a sample
 * would change that sample's altitude in its last digits.
 */
function sunHourAngle(where, moment) {
  const time = astroTime(moment);
  const hours = (SiderealTime(time) + where.longitude / 15 - Equator(Body.Sun, time, where, true, true).ra) % 24;
  return hours < 0 ? hours + 24 : hours;
}

/**
 * When the sun reaches an hour angle (0 at its top, 12 at its bottom) in the 24 hours from
 * a start, reckoned from its hour angle at the start: the sun's hour angle runs 24 hours
 * in an apparent solar day, which is within half a minute of 24 clock hours. A second
 * time falls in the window (or within a sample after it) only when the first comes in
 * its first 10 minutes.
 * @returns {number[]} moments, each within half a minute
 */
function culminations(start, hourAngleAtStart, hourAngle) {
  const first = start + ((hourAngle - hourAngleAtStart + 24) % 24) * HOUR_MS;
  const second = first + MS_PER_DAY;
  return second - start <= SAMPLES * SAMPLE_STEP_MS ? [first, second] : [first];
}

/**
 * The highest sample (`sign` +1) or the lowest (−1), the first of equals, from the
 * moments of the day's tops (or bottoms). Over a day the sun's altitude has one top and
 * one bottom, near its culminations, and only climbs or falls between them (a sine plus
 * the slow drift of the declination; refraction keeps the order of altitudes). So the
 * extreme sample is an end of the window or where a climb from the sample nearest a
 * culmination stops.
 */
function extremeSample(sample, start, moments, sign) {
  let best = 0;
  const consider = (i) => {
    const v = sign * sample(i);
    const b = sign * sample(best);
    if (v > b || (v === b && i < best)) best = i;
  };
  consider(SAMPLES - 1);
  for (const moment of moments) {
    const nearest = Math.min(SAMPLES - 1, Math.round((moment - start) / SAMPLE_STEP_MS));
    consider(climb(sample, nearest, 0, SAMPLES - 1, sign));
  }
  return best;
}

/**
 * Noon: the highest whole minute within 10 minutes of the highest sample, that sample
 * itself unless a minute is strictly higher. The climb starts at the minute of the
 * nearest top where there is one in reach, which saves a few steps.
 */
function findNoon(location, roughTime, roughAltitude, tops) {
  const altitude = (m) => (m === 0 ? roughAltitude : sunAltitude(location, roughTime + m * MINUTE_MS));
  const near = tops.map((t) => Math.round((t - roughTime) / MINUTE_MS)).find((m) => Math.abs(m) <= REFINE_MINUTES);
  const m = climb(altitude, near ?? 0, -REFINE_MINUTES, REFINE_MINUTES, +1);
  return { time: roughTime + m * MINUTE_MS, altitude: altitude(m) };
}

/** Sunrise and sunset interpolated between neighbouring samples, where the samples cross. */
function interpolatedCrossings(sample, start) {
  let sunrise = null;
  let sunset = null;
  for (let i = 0; i + 1 < SAMPLES; i++) {
    const a = sample(i);
    const b = sample(i + 1);
    const at = start + i * SAMPLE_STEP_MS + SAMPLE_STEP_MS * (HORIZON_ALTITUDE - a) / (b - a);
    if (sunrise === null && a <= HORIZON_ALTITUDE && b > HORIZON_ALTITUDE) sunrise = at;
    if (a > HORIZON_ALTITUDE && b <= HORIZON_ALTITUDE) sunset = at;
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
  const where = observer(location);
  const start = startOfDay(day, zone);
  const sample = daySamples(location, start);
  // Only the samples that can be the day's highest or lowest are worked out; they are the
  // ones a scan of all 145 would pick, so the day comes out the same to the last digit.
  const hourAngle = sunHourAngle(where, start);
  const tops = culminations(start, hourAngle, 0);
  const highest = extremeSample(sample, start, tops, +1);
  const { time: noon, altitude: noonAltitudeDegrees } =
    findNoon(location, start + highest * SAMPLE_STEP_MS, sample(highest), tops);
  const alwaysUp = sample(0) > HORIZON_ALTITUDE && sample(SAMPLES - 1) > HORIZON_ALTITUDE &&
    sample(extremeSample(sample, start, culminations(start, hourAngle, 12), -1)) > HORIZON_ALTITUDE;
  if (alwaysUp) {
    return { noon, noonAltitudeDegrees, kind: 'alwaysUp' };
  }
  if (sample(highest) <= HORIZON_ALTITUDE) {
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
  const { sunrise, sunset } = interpolatedCrossings(sample, start);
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
