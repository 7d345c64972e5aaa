// Prayer times under the application's method table, the prayer status at a moment, and
// the Hijri date. The solar computation is the prayer-time library's, reached only through
// rounding.js; this module chooses its parameters.

import {
  CalculationMethod, Coordinates, HighLatitudeRule, Madhab, Rounding,
  TIME_NAMES, adhanDate, allValid, copyParameters, prayerTimesByMinute,
} from './rounding.js';
import { observer, sunGeometricAltitude } from './sun.js';
import { addDays, dayOf, fromZoned, isKnownTimeZone, offsetSeconds } from './time.js';

/** The six times of a day, in day order. `sunrise` is an event but not a prayer. */
export const PRAYERS = TIME_NAMES;

/** How long a prayer counts as happening now. */
export const NOW_DURATION = 20 * 60_000;

/** The calculation methods, in the order the Settings list shows them. */
export const METHODS = Object.freeze([
  'muslimWorldLeague', 'egyptian', 'karachi', 'ummAlQura', 'dubai', 'moonsightingCommittee',
  'northAmerica', 'kuwait', 'qatar', 'singapore', 'tehran', 'turkey', 'kemenag', 'jakim',
]);

const RAMADAN_EXTRA_ISHA_MINUTES = 30;
const HIGH_LATITUDE = 48;
const DEPRESSION_TOLERANCE = 0.5;
const MS_PER_DAY = 86_400_000;

/**
 * @typedef {{ latitude: number, longitude: number }} Location
 * @typedef {{ year: number, month: number, day: number }} CalendarDay
 * @typedef {{
 *   method: string, asrSchool: 'standard' | 'hanafi', longerIshaInRamadan: boolean,
 *   hijriAdjustmentDays: number, isFallback: boolean,
 * }} PrayerSettings
 * @typedef {{
 *   day: CalendarDay, fajr: number, sunrise: number, dhuhr: number, asr: number | null,
 *   maghrib: number, isha: number, approximate: Set<string>,
 * }} DayTimes
 *   `asr` is null on a day without an Asr (see `prayerTimes`).
 * @typedef {{ prayer: string, time: number, isApproximate: boolean }} PrayerEvent
 * @typedef {{
 *   today: CalendarDay, todayTimes: DayTimes | null, now: PrayerEvent | null,
 *   next: PrayerEvent | null, nextPrayer: PrayerEvent | null,
 * }} PrayerStatus
 */

/** True for the five prayers; Sunrise is an event only. */
export function isPrayer(name) {
  return name !== 'sunrise' && PRAYERS.includes(name);
}

/** Methods built on the library's empty preset (all angles 0) with the engine's numbers. */
function builtOnOther({ fajrAngle, ishaAngle, maghribAngle = 0, adjustments, rounding }) {
  const params = CalculationMethod.Other();
  params.fajrAngle = fajrAngle;
  params.ishaAngle = ishaAngle;
  params.maghribAngle = maghribAngle;
  params.adjustments = { ...params.adjustments, ...adjustments };
  params.rounding = rounding;
  return params;
}

const PARAMETERS = new Map([
  ['muslimWorldLeague', () => CalculationMethod.MuslimWorldLeague()],
  ['egyptian', () => {
    // The preset's extra Dhuhr minute is taken back: Egyptian Dhuhr is the sun's transit.
    const params = CalculationMethod.Egyptian();
    params.adjustments.dhuhr = -1;
    return params;
  }],
  ['karachi', () => CalculationMethod.Karachi()],
  ['ummAlQura', () => CalculationMethod.UmmAlQura()],
  ['dubai', () => CalculationMethod.Dubai()],
  ['moonsightingCommittee', () => CalculationMethod.MoonsightingCommittee()],
  ['northAmerica', () => CalculationMethod.NorthAmerica()],
  ['kuwait', () => CalculationMethod.Kuwait()],
  ['qatar', () => CalculationMethod.Qatar()],
  ['singapore', () => CalculationMethod.Singapore()],
  ['tehran', () => CalculationMethod.Tehran()],
  ['turkey', () => CalculationMethod.Turkey()],
  // Indonesia's Ministry of Religious Affairs: 20°/18°, a Maghrib at 1° below the horizon,
  // and safety minutes (ihtiyat) on every time, rounded up.
  ['kemenag', () => builtOnOther({
    fajrAngle: 20, ishaAngle: 18, maghribAngle: 1, rounding: Rounding.Up,
    adjustments: { fajr: 2, sunrise: -3, dhuhr: 3, asr: 2, maghrib: 2, isha: 2 },
  })],
  // Malaysia's JAKIM: 18°/18° with two safety minutes on each prayer.
  ['jakim', () => builtOnOther({
    fajrAngle: 18, ishaAngle: 18, rounding: Rounding.Nearest,
    adjustments: { fajr: 2, dhuhr: 2, asr: 2, maghrib: 2, isha: 2 },
  })],
]);

/**
 * The library parameters of a method, a fresh record each call. Any name that is not one
 * of `METHODS` gives the plain Muslim World League preset.
 * @param {string} method
 */
export function methodParameters(method) {
  const make = PARAMETERS.get(method) ?? PARAMETERS.get('muslimWorldLeague');
  return make();
}

/** True when the method puts Isha a fixed interval after sunset. */
export function hasFixedIshaInterval(method) {
  return methodParameters(method).ishaInterval > 0;
}

/** Each country's default method, by ISO 3166-1 alpha-2 code. */
export const METHOD_TABLE = Object.freeze({
  EG: Object.freeze({ method: 'egyptian', longerIshaInRamadan: false }),
  SA: Object.freeze({ method: 'ummAlQura', longerIshaInRamadan: true }),
  TR: Object.freeze({ method: 'turkey', longerIshaInRamadan: false }),
  ID: Object.freeze({ method: 'kemenag', longerIshaInRamadan: false }),
  MY: Object.freeze({ method: 'jakim', longerIshaInRamadan: false }),
  AE: Object.freeze({ method: 'dubai', longerIshaInRamadan: false }),
  KW: Object.freeze({ method: 'kuwait', longerIshaInRamadan: false }),
  QA: Object.freeze({ method: 'qatar', longerIshaInRamadan: false }),
  SG: Object.freeze({ method: 'singapore', longerIshaInRamadan: false }),
  IR: Object.freeze({ method: 'tehran', longerIshaInRamadan: false }),
  PK: Object.freeze({ method: 'karachi', longerIshaInRamadan: false }),
  US: Object.freeze({ method: 'northAmerica', longerIshaInRamadan: false }),
  CA: Object.freeze({ method: 'northAmerica', longerIshaInRamadan: false }),
});

/**
 * A country's default prayer settings; a country without a row gets the Muslim World
 * League and `isFallback`.
 * @param {string | null | undefined} countryCode
 * @returns {PrayerSettings}
 */
export function settingsForCountry(countryCode) {
  const code = String(countryCode ?? '').toUpperCase();
  const row = Object.hasOwn(METHOD_TABLE, code) ? METHOD_TABLE[code] : null;
  return {
    method: row ? row.method : 'muslimWorldLeague',
    asrSchool: 'standard',
    longerIshaInRamadan: row ? row.longerIshaInRamadan : false,
    hijriAdjustmentDays: 0,
    isFallback: row === null,
  };
}

/**
 * The prayer settings for the user's saved choices and a city's country: the country's
 * defaults, with the saved method unless it is "automatic" or unset, the saved Asr school
 * (Hanafi or standard) and the saved Hijri adjustment. The country always decides the
 * longer Ramadan Isha. Only a method saved as "automatic" can be a fallback.
 * @param {{ method?: string, asrSchool?: string, hijriAdjustmentDays?: number } | null | undefined} saved
 *   the saved settings record
 * @param {string | null | undefined} countryCode
 * @returns {PrayerSettings}
 */
export function settingsForChoices(saved, countryCode) {
  const country = settingsForCountry(countryCode);
  const method = saved?.method;
  const chosen = typeof method === 'string' && method !== '' && method !== 'automatic';
  return {
    method: chosen ? method : country.method,
    asrSchool: saved?.asrSchool === 'hanafi' ? 'hanafi' : 'standard',
    longerIshaInRamadan: country.longerIshaInRamadan,
    hijriAdjustmentDays: saved?.hijriAdjustmentDays ?? 0,
    isFallback: method === 'automatic' ? country.isFallback : false,
  };
}

// One reader of the Umm al-Qura calendar serves every zone: the moment is shifted by the
// zone's offset from the engine's own rules and read in UTC, so the webview's own zone data
// (which may be stale) never decides the date.
let hijriReader = null;
function hijriFormatter() {
  if (hijriReader === null) {
    const format = new Intl.DateTimeFormat('en-u-ca-islamic-umalqura-nu-latn', {
      timeZone: 'UTC', year: 'numeric', month: 'numeric', day: 'numeric',
    });
    hijriReader = { format, supported: format.resolvedOptions().calendar === 'islamic-umalqura' };
  }
  return hijriReader;
}

function wholeDays(days) {
  return Number.isFinite(days) ? Math.round(days) : 0;
}

/**
 * The Umm al-Qura date of a calendar day in a zone, moved by whole days. Where the
 * calendar cannot give a date the fields are absent (callers then show no Hijri date).
 * @param {CalendarDay} day
 * @param {string} zone
 * @param {number} [adjustmentDays]
 * @returns {{ year?: number, month?: number, day?: number }}
 */
export function hijriDay(day, zone, adjustmentDays = 0) {
  const noon = fromZoned(zone, day.year, day.month, day.day, 12) + wholeDays(adjustmentDays) * MS_PER_DAY;
  const wall = noon + offsetSeconds(noon, zone) * 1000;
  // The status asks for the same few days every minute; reading the calendar is the slow part.
  const key = Math.floor(wall / MS_PER_DAY);
  let result = hijriByDay.get(key);
  if (result === undefined) {
    result = readHijri(wall);
    if (hijriByDay.size >= 512) hijriByDay.clear();
    hijriByDay.set(key, result);
  }
  return { ...result };
}

const hijriByDay = new Map();

/** The Umm al-Qura year, month and day of a wall-clock time written as UTC. */
function readHijri(wall) {
  const { format, supported } = hijriFormatter();
  if (!supported) return {};
  const result = {};
  try {
    for (const part of format.formatToParts(new Date(wall))) {
      if (part.type === 'year' || part.type === 'month' || part.type === 'day') {
        const value = Number(part.value);
        if (Number.isInteger(value)) result[part.type] = value;
      }
    }
  } catch {
    return {};
  }
  return result;
}

/** True when the day falls in Ramadan (Hijri month 9). */
export function isRamadan(day, zone, adjustmentDays = 0) {
  return hijriDay(day, zone, adjustmentDays).month === 9;
}

function checkZone(zone) {
  if (!isKnownTimeZone(zone)) throw new Error(`Unknown time zone: ${zone}`);
}

/** The parameters for a day under the settings, before any approximation check. */
function dayParameters(location, day, settings, zone) {
  const params = methodParameters(settings.method);
  params.madhab = settings.asrSchool === 'hanafi' ? Madhab.Hanafi : Madhab.Shafi;
  params.highLatitudeRule = Math.abs(location.latitude) > HIGH_LATITUDE
    ? HighLatitudeRule.SeventhOfTheNight
    : HighLatitudeRule.MiddleOfTheNight;
  const fixedIsha = params.ishaInterval > 0;
  if (settings.longerIshaInRamadan && fixedIsha && isRamadan(day, zone, settings.hijriAdjustmentDays ?? 0)) {
    params.adjustments.isha = (params.adjustments.isha ?? 0) + RAMADAN_EXTRA_ISHA_MINUTES;
  }
  return params;
}

const NO_ADJUSTMENTS = Object.freeze(Object.fromEntries(TIME_NAMES.map((name) => [name, 0])));

/**
 * Which of Fajr and Isha are estimates rather than the sun's real depression.
 * @returns {Set<string>}
 */
function approximateTimes(location, coordinates, date, params, times) {
  const approximate = new Set();
  if (params.method === 'MoonsightingCommittee') return approximate; // its seasonal rules are its real times
  const fixedIsha = params.ishaInterval > 0;
  if (params.highLatitudeRule === HighLatitudeRule.SeventhOfTheNight) {
    // A time the seventh-of-the-night bound moved is an estimate.
    const middle = prayerTimesByMinute(coordinates, date,
      copyParameters(params, { highLatitudeRule: HighLatitudeRule.MiddleOfTheNight }));
    if (!allValid(middle)) {
      approximate.add('fajr');
      approximate.add('isha');
      return approximate;
    }
    if (middle.fajr !== times.fajr) approximate.add('fajr');
    if (!fixedIsha && middle.isha !== times.isha) approximate.add('isha');
    return approximate;
  }
  // Under the middle-of-the-night bound, look at where the sun really is at the library's
  // time (without the engine's extra minutes): far from the angle means the bound clamped it.
  const bare = prayerTimesByMinute(coordinates, date, copyParameters(params, {
    adjustments: { ...NO_ADJUSTMENTS },
    rounding: Rounding.None,
  }));
  if (!allValid(bare)) return approximate;
  if (Math.abs(sunGeometricAltitude(location, bare.fajr) + params.fajrAngle) >= DEPRESSION_TOLERANCE) {
    approximate.add('fajr');
  }
  if (!fixedIsha && Math.abs(sunGeometricAltitude(location, bare.isha) + params.ishaAngle) >= DEPRESSION_TOLERANCE) {
    approximate.add('isha');
  }
  return approximate;
}

/**
 * The day's six times on whole minutes, or none where the sun does not rise or set. On the
 * days either side of the polar night the sun's geometric noon altitude is about 0, the
 * shadow rule has no answer, and the library's Asr lands anywhere: at or after Maghrib
 * (Tromsø, 16 January 2026: Asr 12:41, Maghrib 12:36) or before Dhuhr (Tromsø,
 * 25 November 2025: Asr 10:32, Dhuhr 11:32). An Asr outside Dhuhr to Maghrib is no Asr:
 * its time is null, so no mark, row or notification shows one.
 * @param {Location} location
 * @param {CalendarDay} day
 * @param {PrayerSettings} settings
 * @param {string} zone
 * @returns {DayTimes | null}
 */
export function prayerTimes(location, day, settings, zone) {
  observer(location);
  checkZone(zone);
  const params = dayParameters(location, day, settings ?? {}, zone);
  const coordinates = new Coordinates(location.latitude, location.longitude);
  const date = adhanDate(day);
  const times = prayerTimesByMinute(coordinates, date, params);
  if (!allValid(times)) return null;
  return {
    day: { year: day.year, month: day.month, day: day.day },
    fajr: times.fajr,
    sunrise: times.sunrise,
    dhuhr: times.dhuhr,
    asr: times.dhuhr < times.asr && times.asr < times.maghrib ? times.asr : null,
    maghrib: times.maghrib,
    isha: times.isha,
    approximate: approximateTimes(location, coordinates, date, params, times),
  };
}

/**
 * The events of a day, in day order: all six, less any the day has no time for; none for a
 * day without times.
 * @param {DayTimes | null} times
 * @returns {PrayerEvent[]}
 */
export function events(times) {
  if (!times) return [];
  return PRAYERS
    .filter((prayer) => typeof times[prayer] === 'number')
    .map((prayer) => ({ prayer, time: times[prayer], isApproximate: times.approximate.has(prayer) }));
}

/**
 * The status at a moment from today's times and a time-sorted list of events.
 * @param {number} moment
 * @param {CalendarDay} today
 * @param {DayTimes | null} todayTimes
 * @param {PrayerEvent[]} list sorted by time
 * @returns {PrayerStatus}
 */
export function statusFrom(moment, today, todayTimes, list) {
  if (!todayTimes) return { today, todayTimes: null, now: null, next: null, nextPrayer: null };
  let now = null;
  for (let i = list.length - 1; i >= 0; i--) {
    const e = list[i];
    if (isPrayer(e.prayer) && e.time <= moment && moment - e.time < NOW_DURATION) {
      now = e;
      break;
    }
  }
  const next = list.find((e) => e.time > moment) ?? null;
  const nextPrayer = list.find((e) => e.time > moment && isPrayer(e.prayer)) ?? null;
  return { today, todayTimes, now, next, nextPrayer };
}

/**
 * The prayer status at a moment: today's times, the prayer happening now, the next event
 * and the next prayer, looking into yesterday and tomorrow.
 * @param {number} moment
 * @param {Location} location
 * @param {string} zone
 * @param {PrayerSettings} settings
 * @returns {PrayerStatus}
 */
export function prayerStatus(moment, location, zone, settings) {
  const today = dayOf(moment, zone);
  const days = [addDays(today, -1, zone), today, addDays(today, 1, zone)];
  const times = days.map((d) => prayerTimes(location, d, settings, zone));
  const list = times.flatMap(events);
  list.sort((a, b) => a.time - b.time); // stable: equal times keep day order
  return statusFrom(moment, today, times[1], list);
}

/** The event stressed on the sky: the prayer happening now, else the next event. */
export function stressedOnSky(status) {
  return status.now ?? status.next ?? null;
}

/**
 * Whole minutes from a moment to an event, rounded up, never below 0.
 * @param {PrayerEvent} event
 * @param {number} moment
 */
export function minutesLeft(event, moment) {
  return Math.max(0, Math.ceil((event.time - moment) / 60_000));
}

/**
 * Today's six events for the sky, the stressed event in place of today's event of the same
 * prayer (after Isha the sky's Fajr carries tomorrow's time); empty without today's times.
 * @param {PrayerStatus} status
 * @returns {PrayerEvent[]}
 */
export function skyEvents(status) {
  if (!status.todayTimes) return [];
  const stressed = stressedOnSky(status);
  return events(status.todayTimes).map((e) => (stressed && stressed.prayer === e.prayer ? stressed : e));
}

/**
 * The status with today's Sunrise and Maghrib moved to the real sunrise and sunset (the
 * sky-only mode), and any of its events that were today's Sunrise or Maghrib moved with them.
 * @param {PrayerStatus} status
 * @param {number} sunrise
 * @param {number} sunset
 * @returns {PrayerStatus}
 */
export function withRealSunriseAndSunset(status, sunrise, sunset) {
  const today = status.todayTimes;
  if (!today) return status;
  const move = (e) => {
    if (!e) return e;
    if (e.prayer === 'sunrise' && e.time === today.sunrise) return { prayer: 'sunrise', time: sunrise, isApproximate: false };
    if (e.prayer === 'maghrib' && e.time === today.maghrib) return { prayer: 'maghrib', time: sunset, isApproximate: false };
    return e;
  };
  return {
    ...status,
    todayTimes: { ...today, sunrise, maghrib: sunset },
    now: move(status.now),
    next: move(status.next),
    nextPrayer: move(status.nextPrayer),
  };
}

/** True when both are events with the same prayer, time and approximate mark. */
export function sameEvent(a, b) {
  return a != null && b != null &&
    a.prayer === b.prayer && a.time === b.time && a.isApproximate === b.isApproximate;
}
