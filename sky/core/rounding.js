// The one door to the prayer-time library: the engine asks it for a day's six times only
// here, names those times here, and rounds them to whole minutes here. Other modules take
// the library's parameter factories from this module, never from the library itself.
//
// The library's own rounding is never used: under `Up` it adds a minute even when the
// seconds are already 0, and under `Nearest` and `None` it keeps the milliseconds, which
// would move a countdown by a minute or end a prayer's "now" a moment late. So the library
// is always asked for unrounded times and each one is rounded here.

import {
  CalculationMethod, Coordinates, HighLatitudeRule, Madhab, PrayerTimes, Rounding,
} from '../vendor/adhan.js';

export { CalculationMethod, Coordinates, HighLatitudeRule, Madhab, Rounding };

/**
 * The six times of a day, in day order, as the library names them. Every other list of
 * the times (the prayers, the zero adjustments, the notified prayers) is made from this one.
 */
export const TIME_NAMES = Object.freeze(['fajr', 'sunrise', 'dhuhr', 'asr', 'maghrib', 'isha']);

const MINUTE_MS = 60_000;

/**
 * A time on a whole minute: `Up` adds a minute when any whole second is past the minute,
 * `Nearest` when 30 or more are, `None` adds nothing. Milliseconds never count.
 * A time that is not a valid moment (a Date or number the library could not work out)
 * passes through untouched.
 * @param {number | Date} moment ms since the epoch, or a Date
 * @param {string} [rounding] one of `Rounding`'s values; `Nearest` when absent
 * @returns {number | Date} ms since the epoch on a whole minute, or the invalid input
 */
export function roundToMinute(moment, rounding = Rounding.Nearest) {
  const ms = moment instanceof Date ? moment.getTime() : moment;
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return moment;
  const minuteStart = Math.floor(ms / MINUTE_MS) * MINUTE_MS;
  const seconds = Math.floor((ms - minuteStart) / 1000);
  let add = 0;
  if (rounding === Rounding.Up) add = seconds > 0 ? MINUTE_MS : 0;
  else if (rounding === Rounding.None) add = 0;
  else add = seconds >= 30 ? MINUTE_MS : 0;
  return minuteStart + add;
}

/**
 * A copy of a parameter record: same class (so `nightPortions` still works) and same
 * preset name (so the library's own seasonal rules still apply), with its own adjustment
 * records, so that changing the copy never reaches the caller's record.
 * @template T
 * @param {T} params
 * @param {object} [changes] fields to set on the copy
 * @returns {T}
 */
export function copyParameters(params, changes = {}) {
  const copy = Object.assign(Object.create(Object.getPrototypeOf(params)), params);
  copy.adjustments = { ...params.adjustments };
  copy.methodAdjustments = { ...params.methodAdjustments };
  return Object.assign(copy, changes);
}

/**
 * A day's six times from the library, each rounded by `roundToMinute` under the
 * parameters' own rounding mode (`Nearest` where unset). The library itself is called with
 * a copy of the parameters whose rounding is `None`; the caller's record is not changed.
 * @param {import('../vendor/adhan.js').Coordinates} coordinates
 * @param {Date} date the library's date for the day (see `adhanDate`)
 * @param {import('../vendor/adhan.js').CalculationParameters} params
 * @returns {{ fajr: number, sunrise: number, dhuhr: number, asr: number, maghrib: number, isha: number }}
 *   ms since the epoch on whole minutes; NaN where the library gave no time
 */
export function prayerTimesByMinute(coordinates, date, params) {
  const rounding = params.rounding ?? Rounding.Nearest;
  const times = new PrayerTimes(coordinates, date, copyParameters(params, { rounding: Rounding.None }));
  const result = {};
  for (const name of TIME_NAMES) {
    const ms = times[name].getTime();
    result[name] = Number.isFinite(ms) ? roundToMinute(ms, rounding) : NaN;
  }
  return result;
}

/**
 * The library date for a calendar day: 12:00 on the device's clock of that date. The
 * library reads only the local year, month and day of it, and noon exists on every date
 * in every zone, so no daylight-saving change of the device can move the day.
 * @param {{ year: number, month: number, day: number }} day
 * @returns {Date}
 */
export function adhanDate(day) {
  return new Date(day.year, day.month - 1, day.day, 12, 0, 0, 0);
}

/**
 * The moment of a time from the prayer-time library, or none where it gave no valid time.
 * @param {number | Date | null | undefined} time
 * @returns {number | null}
 */
export function valid(time) {
  const ms = time instanceof Date ? time.getTime() : time;
  return typeof ms === 'number' && Number.isFinite(ms) ? ms : null;
}

/**
 * True when all six times exist.
 * @param {Record<string, number | Date> | null | undefined} times
 * @returns {boolean}
 */
export function allValid(times) {
  return times != null && TIME_NAMES.every((name) => valid(times[name]) !== null);
}

/** Plain solar parameters: of their times only sunrise, transit (Dhuhr) and sunset count. */
function solarParameters() {
  const params = CalculationMethod.Other();
  params.fajrAngle = 18;
  params.ishaAngle = 17;
  params.madhab = Madhab.Shafi;
  params.highLatitudeRule = HighLatitudeRule.MiddleOfTheNight;
  params.rounding = Rounding.Nearest;
  return params;
}

/**
 * The library's sunrise, transit and sunset of a calendar day on whole minutes, or none
 * where it gives no whole day (all six of its times).
 * @param {{ latitude: number, longitude: number }} location
 * @param {{ year: number, month: number, day: number }} day
 * @returns {{ sunrise: number, transit: number, sunset: number } | null}
 */
export function solarTimesByMinute(location, day) {
  const times = prayerTimesByMinute(
    new Coordinates(location.latitude, location.longitude), adhanDate(day), solarParameters());
  if (!allValid(times)) return null;
  return { sunrise: times.sunrise, transit: times.dhuhr, sunset: times.maghrib };
}
