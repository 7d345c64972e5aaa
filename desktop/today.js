// Today's model for the flyout: every text of the panel from one frame of the sky and the
// words. Pure: the present time, the settings and the frame are passed in. Calendar days
// and wall clocks come from the engine's own zone rules; Intl only names months and
// weekdays (CLDR data), always for a wall-clock time handed to it as UTC.

import { addDays, fromZoned, offsetSeconds, startOfDay, dayOf, zoned } from '../sky/core/time.js';
import { sunDay, sunLight } from '../sky/core/sun.js';
import { moonDay } from '../sky/core/moon.js';
import { PRAYERS, hijriDay, minutesLeft } from '../sky/core/prayer.js';
import { digits, interfaceLanguage } from './strings.js';

/** The headline's title when there is nothing to name. */
export const NO_TITLE = '—';

/** The minutes of a city day the preview's slider runs over. */
export const LAST_MINUTE = 1439;

const MIN = 60_000;
const DAY = 86_400_000;

/**
 * @typedef {(key: string, ...values: unknown[]) => string} T
 * @typedef {ReturnType<typeof import('../sky/paint/words.js').makeWords>} Words
 * @typedef {{
 *   id: string, name: string, time: string, isStressed: boolean, isPast: boolean,
 *   isApproximate: boolean,
 * }} Row
 * @typedef {{ title: string, times: string, phase: string }} MoonLine
 * @typedef {{
 *   showPrayerTimes: boolean, caption: string, title: string, countdown: string | null,
 *   place: string, rows: Row[], note: string | null, approximateNote: string | null,
 *   moon: MoonLine | null, method: string,
 * }} TodayModel
 */

/** Each moon phase's catalogue key. */
export const PHASE_KEYS = Object.freeze({
  newMoon: 'new moon',
  waxingCrescent: 'waxing crescent',
  firstQuarter: 'first quarter',
  waxingGibbous: 'waxing gibbous',
  fullMoon: 'full moon',
  waningGibbous: 'waning gibbous',
  thirdQuarter: 'third quarter',
  waningCrescent: 'waning crescent',
});

// Date formatters are slow to make and the model is rebuilt every minute: one per locale
// and option set, kept for the life of the page.
const formatters = new Map();
function formatter(locale, options) {
  const key = `${locale} ${JSON.stringify(options)}`;
  let made = formatters.get(key);
  if (made === undefined) {
    made = new Intl.DateTimeFormat(locale, { ...options, timeZone: 'UTC' });
    formatters.set(key, made);
  }
  return made;
}

const partOf = (parts, type) => parts.find((p) => p.type === type)?.value ?? '';

/**
 * The long time-left wording for whole minutes: "1 hour 28 minutes left", "باقي ساعة و٢٨ دقيقة".
 * No whole hour gives the minutes alone (0 included), no remaining minutes the hours alone.
 * @param {T} t
 * @param {number} minutes
 * @returns {string}
 */
export function longTimeLeft(t, minutes) {
  const whole = Math.max(0, Math.round(minutes));
  const hours = Math.floor(whole / 60);
  const rest = whole % 60;
  if (hours === 0) return t('%@ left', t('%lld minutes', rest));
  if (rest === 0) return t('%@ left', t('%lld hours', hours));
  return t('%@ %@ left', t('%lld hours', hours), t('%lld minutes', rest));
}

/**
 * The Umm al-Qura date of a city's calendar day, moved by the saved adjustment: "12 Ramadan
 * 1446", "١٢ رمضان ١٤٤٦". It follows the civil date (it changes at midnight, not at sunset).
 * None where the calendar gives no year.
 * @param {{ year: number, month: number, day: number }} day
 * @param {string} timeZone
 * @param {number} adjustmentDays
 * @param {string} language
 * @returns {string | null}
 */
export function hijriText(day, timeZone, adjustmentDays, language) {
  const hijri = hijriDay(day, timeZone, adjustmentDays);
  if (!Number.isInteger(hijri.year) || !Number.isInteger(hijri.day)) return null;
  const lang = interfaceLanguage(language);
  // The same moment the engine reads the date at: noon in the city, moved by whole days,
  // as a wall clock written in UTC.
  const shift = Number.isFinite(adjustmentDays) ? Math.round(adjustmentDays) : 0;
  const noon = fromZoned(timeZone, day.year, day.month, day.day, 12) + shift * DAY;
  const wall = noon + offsetSeconds(noon, timeZone) * 1000;
  const locale = lang === 'ar' ? 'ar-u-ca-islamic-umalqura-nu-latn' : 'en-u-ca-islamic-umalqura';
  let month;
  try {
    month = partOf(formatter(locale, { month: 'long' }).formatToParts(new Date(wall)), 'month');
  } catch {
    return null;
  }
  if (month === '') return null;
  return digits(`${hijri.day} ${month} ${hijri.year}`, lang);
}

/**
 * The weekday, day and month of a moment in a city's zone: "Wednesday 12 March",
 * "الأربعاء ١٢ مارس". Built from the parts, so no locale's comma comes in.
 * @param {number} moment
 * @param {string} timeZone
 * @param {string} language
 * @returns {string}
 */
export function gregorianText(moment, timeZone, language) {
  const lang = interfaceLanguage(language);
  const w = zoned(moment, timeZone);
  const wall = Date.UTC(w.year, w.month - 1, w.day, 12);
  const locale = lang === 'ar' ? 'ar-EG-u-nu-latn' : 'en-GB';
  const parts = formatter(locale, { weekday: 'long', day: 'numeric', month: 'long' }).formatToParts(new Date(wall));
  return digits(`${partOf(parts, 'weekday')} ${partOf(parts, 'day')} ${partOf(parts, 'month')}`, lang);
}

/** The city's name in the language. */
export function cityName(city, language) {
  return interfaceLanguage(language) === 'ar' ? city.arabicName || city.name : city.name;
}

/**
 * The moon's line for a city day, or none when the moon's day cannot be worked out.
 * @param {{ location: object, timeZone: string }} city
 * @param {{ year: number, month: number, day: number }} day
 * @param {Words} words
 * @param {T} t
 * @returns {MoonLine | null}
 */
export function moonLine(city, day, words, t) {
  let moon;
  try {
    moon = moonDay(city.location, day, city.timeZone);
  } catch {
    return null;
  }
  if (!moon || !Object.hasOwn(PHASE_KEYS, moon.phase)) return null;
  const rise = typeof moon.rise === 'number' ? words.clockTime(moon.rise) : null;
  const set = typeof moon.set === 'number' ? words.clockTime(moon.set) : null;
  let times;
  if (rise !== null && set !== null) times = t('Rises %@, sets %@', rise, set);
  else if (rise !== null) times = t('Rises %@, no moonset today', rise);
  else if (set !== null) times = t('No moonrise today, sets %@', set);
  else times = t('No moonrise or moonset today');
  return { title: t('Moon, %@', t(PHASE_KEYS[moon.phase])), times, phase: moon.phase };
}

const sameMoment = (a, b) => a != null && b != null && a.prayer === b.prayer && a.time === b.time;

/** The prayer model: the headline on the current or next prayer, and today's six times. */
function prayerModel(frame, words, t, language, prayer, methodName) {
  const { status, moment, city } = frame;
  const { now, nextPrayer: next } = status;
  const separator = t('listSeparator');

  let caption = t('Next');
  let title = NO_TITLE;
  let countdown = null;
  if (now) {
    caption = t('Now');
    title = words.name(now.prayer);
    if (next) countdown = words.name(next.prayer) + separator + longTimeLeft(t, minutesLeft(next, moment));
  } else if (next) {
    title = words.name(next.prayer);
    countdown = longTimeLeft(t, minutesLeft(next, moment));
  }

  const hijri = hijriText(status.today, city.timeZone, prayer?.hijriAdjustmentDays ?? 0, language);
  const place = hijri === null ? cityName(city, language) : cityName(city, language) + separator + hijri;

  // After Isha the Fajr row is tomorrow's Fajr: the row of the current or next prayer takes
  // that event instead of today's. A time the day has none of (an Asr near the polar night)
  // has no row, as the sun's rows leave out a missing first or last light.
  const stressed = now ?? next;
  const times = status.todayTimes;
  const rows = !times ? [] : PRAYERS.filter((id) => typeof times[id] === 'number').map((id) => {
    const today = { prayer: id, time: times[id], isApproximate: times.approximate?.has(id) ?? false };
    const event = [now, next].find((e) => e && e.prayer === id) ?? today;
    const isStressed = sameMoment(event, stressed);
    return {
      id,
      name: words.name(id),
      time: words.clockTime(event.time, event.isApproximate),
      isStressed,
      isPast: !isStressed && event.time <= moment,
      isApproximate: Boolean(event.isApproximate),
    };
  });

  return {
    showPrayerTimes: true,
    caption,
    title,
    countdown,
    place,
    rows,
    note: times ? null : t("Prayer times can't be calculated here today"),
    approximateNote: rows.some((r) => r.isApproximate)
      ? t("≈ Estimated: the sky here doesn't get dark enough, so a high-latitude rule is used.")
      : null,
    moon: moonLine(city, status.today, words, t),
    method: methodName ? t('Method: %@', methodName) : '',
  };
}

/** The next sunrise or sunset from a moment: today's, else tomorrow's sunrise. */
function nextSunEvent(moment, today, tomorrow) {
  if (today.kind !== 'risesAndSets') return null;
  if (moment < today.sunrise) return { id: 'sunrise', time: today.sunrise };
  if (moment < today.sunset) return { id: 'sunset', time: today.sunset };
  if (tomorrow().kind === 'risesAndSets') return { id: 'sunrise', time: tomorrow().sunrise };
  return null;
}

/** The day's length in whole minutes: 1440 when the sun stays up, 0 when it stays down. */
function dayLengthMinutes(day) {
  if (day.kind === 'risesAndSets') return Math.round((day.sunset - day.sunrise) / MIN);
  return day.kind === 'alwaysUp' ? 1440 : 0;
}

/** The sun model: the next sunrise or sunset, and the sun's day in rows. */
function sunModel(frame, words, t, language) {
  const { moment, city, status } = frame;
  const { location, timeZone } = city;
  const today = status.today;
  const day = frame.sunDay ?? sunDay(location, today, timeZone);
  let tomorrowDay = null;
  const tomorrow = () => (tomorrowDay ??= sunDay(location, addDays(today, 1, timeZone), timeZone));
  const next = nextSunEvent(moment, day, tomorrow);

  let light = { firstLight: null, lastLight: null };
  try {
    light = sunLight(location, day.noon);
  } catch {
    // Without first and last light their rows are left out.
  }

  const rows = [];
  const add = (id, name, time, isStressed = false) => {
    if (typeof time !== 'number') return;
    rows.push({
      id, name, time: words.clockTime(time), isStressed, isPast: !isStressed && time <= moment, isApproximate: false,
    });
  };
  // After sunset the Sunrise row is tomorrow's sunrise, the one the headline names.
  const nextSunrise = next?.id === 'sunrise';
  add('firstLight', t('First light'), light.firstLight);
  add('sunrise', words.name('sunrise'), nextSunrise ? next.time : day.sunrise, nextSunrise);
  add('noon', t('Noon'), day.noon);
  add('sunset', words.sunEventName('maghrib'), day.sunset, next?.id === 'sunset');
  add('lastLight', t('Last light'), light.lastLight);
  const length = dayLengthMinutes(day);
  rows.push({
    id: 'dayLength', name: t('Day length'), time: t('dayLength', Math.floor(length / 60), length % 60),
    isStressed: false, isPast: false, isApproximate: false,
  });

  let note = null;
  if (day.kind === 'alwaysUp') note = t("The sun doesn't set here today");
  if (day.kind === 'alwaysDown') note = t("The sun doesn't rise here today");

  const nextName = next && (next.id === 'sunrise' ? words.name('sunrise') : words.sunEventName('maghrib'));
  return {
    showPrayerTimes: false,
    caption: t('Next'),
    title: next ? nextName : NO_TITLE,
    countdown: next ? longTimeLeft(t, minutesLeft(next, moment)) : null,
    place: cityName(city, language) + t('listSeparator') + gregorianText(moment, timeZone, language),
    rows,
    note,
    approximateNote: null,
    moon: moonLine(city, today, words, t),
    method: '',
  };
}

/**
 * Every text of the panel for one frame.
 * @param {{ city: object, moment: number, status: object, sunDay?: object }} frame the engine's frame
 * @param {Words} words the sky words for the city's zone
 * @param {T} t the interface words
 * @param {string} language
 * @param {boolean} showPrayerTimes
 * @param {{ hijriAdjustmentDays?: number }} prayerSettings
 * @param {string} methodName the display name of the method the settings resolve to, or ''
 * @returns {TodayModel}
 */
export function todayModel(frame, words, t, language, showPrayerTimes, prayerSettings, methodName) {
  return showPrayerTimes
    ? prayerModel(frame, words, t, language, prayerSettings, methodName)
    : sunModel(frame, words, t, language);
}

/**
 * What the mute area shows at a moment. Muted means a saved end still to come; the button
 * is also left out when nothing would sound (no adhan and no notifications).
 * @param {{ muteUntilMs?: number | null, adhan?: string, notificationsOn?: boolean }} settings
 * @param {boolean} showPrayerTimes
 * @param {number} now the present time
 * @returns {{ area: boolean, button: boolean, muted: boolean }}
 */
export function muteView(settings, showPrayerTimes, now) {
  if (!showPrayerTimes) return { area: false, button: false, muted: false };
  const until = settings?.muteUntilMs;
  const muted = typeof until === 'number' && now < until;
  const silent = settings?.adhan === 'off' && settings?.notificationsOn === false;
  return { area: true, button: !muted && !silent, muted };
}

/**
 * The slider's minute for a moment: minutes since 00:00 of its city day, to the nearest
 * minute, kept within the slider's range.
 * @param {number} now
 * @param {string} timeZone
 */
export function dayMinute(now, timeZone) {
  const start = startOfDay(dayOf(now, timeZone), timeZone);
  return Math.min(LAST_MINUTE, Math.max(0, Math.round((now - start) / MIN)));
}

/**
 * The moment a slider minute shows: 00:00 of the present's city day plus the minutes.
 * @param {number} now the present time
 * @param {string} timeZone
 * @param {number} minute 0 to 1439
 */
export function previewMoment(now, timeZone, minute) {
  return startOfDay(dayOf(now, timeZone), timeZone) + minute * MIN;
}
