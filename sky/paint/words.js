// The words written on the sky, in English or Arabic: prayer and sun-event names, clock
// times in the city's zone, the time left, "now", and the mark of an approximate time.

import { zoned } from '../core/time.js';

/** English and Arabic words; the functions build phrases around a number or a time. */
export const WORDS = Object.freeze({
  en: Object.freeze({
    fajr: 'Fajr',
    sunrise: 'Sunrise',
    dhuhr: 'Dhuhr',
    asr: 'Asr',
    maghrib: 'Maghrib',
    isha: 'Isha',
    sunset: 'Sunset',
    noon: 'Noon',
    goldenHour: 'Golden hour',
    now: 'Now',
    minutesLeft: (minutes) => `${minutes} min left`,
    left: (amount) => `${amount} left`,
    approximately: (time) => `≈${time}`,
  }),
  ar: Object.freeze({
    fajr: 'الفجر',
    sunrise: 'الشروق',
    dhuhr: 'الظهر',
    asr: 'العصر',
    maghrib: 'المغرب',
    isha: 'العشاء',
    sunset: 'الغروب',
    noon: 'منتصف النهار',
    goldenHour: 'الساعة الذهبية',
    now: 'حان الآن',
    minutesLeft: (minutes) => `باقي ${minutes} د`,
    left: (amount) => `باقي ${amount}`,
    approximately: (time) => `≈${time}`,
  }),
});

/** Arabic-Indic digits, 0 to 9. */
export const ARABIC_DIGITS = '٠١٢٣٤٥٦٧٨٩';

/**
 * The interface language a setting, a record or a caller names: `ar` for Arabic, English
 * for anything else. The sky and every page narrow a language here and nowhere else.
 * @param {unknown} language
 * @returns {'ar' | 'en'}
 */
export function interfaceLanguage(language) {
  return language === 'ar' ? 'ar' : 'en';
}

/**
 * The writing direction of a language as `interfaceLanguage` narrows it.
 * @param {unknown} language
 * @returns {'rtl' | 'ltr'}
 */
export function writingDirection(language) {
  return interfaceLanguage(language) === 'ar' ? 'rtl' : 'ltr';
}

/**
 * The text with each digit 0–9 written as an Arabic-Indic digit in Arabic; unchanged in English.
 * @param {string|number} text
 * @param {string} language
 * @returns {string}
 */
export function digits(text, language) {
  const s = String(text);
  if (interfaceLanguage(language) !== 'ar') return s;
  return s.replace(/[0-9]/g, (d) => ARABIC_DIGITS[d.charCodeAt(0) - 48]);
}

const clockStyles = new Map();

/**
 * True when the locale's own default clock is 12-hour; a locale whose default cannot be
 * read counts as 24-hour.
 * @param {string} locale
 * @returns {boolean}
 */
export function uses12Hour(locale) {
  if (!clockStyles.has(locale)) {
    let twelve = false;
    try {
      const cycle = new Intl.DateTimeFormat(locale, { hour: 'numeric' }).resolvedOptions().hourCycle;
      twelve = cycle === 'h12' || cycle === 'h11';
    } catch {
      twelve = false;
    }
    clockStyles.set(locale, twelve);
  }
  return clockStyles.get(locale);
}

const two = (n) => String(n).padStart(2, '0');

/**
 * One line of a label: its kind, and for a `time` line the moment and whether it is
 * approximate, for a `timeLeft` line the whole minutes left.
 * @typedef {{ kind: 'name'|'quietName'|'time'|'timeLeft'|'now', time?: number, isApproximate?: boolean, minutes?: number }} LabelLine
 */

/**
 * A words set bound to one language, one time zone and one clock style.
 * @param {string} [language] 'en' or 'ar'; anything else counts as 'en'
 * @param {string} zone IANA zone of the city
 * @param {boolean} [twelveHour] the clock style; by default the locale's own
 */
export function makeWords(language = 'en', zone, twelveHour) {
  const lang = interfaceLanguage(language);
  const words = WORDS[lang];
  const twelve = typeof twelveHour === 'boolean' ? twelveHour : uses12Hour(lang === 'ar' ? 'ar-EG' : 'en-US');

  const clockTime = (moment, approximate = false) => {
    const { hour, minute } = zoned(moment, zone);
    const h = twelve ? String(hour % 12 === 0 ? 12 : hour % 12) : two(hour);
    const text = digits(`${h}:${two(minute)}`, lang);
    return approximate ? words.approximately(text) : text;
  };

  const shortTimeLeft = (minutes) => {
    if (minutes < 60) return words.minutesLeft(digits(minutes, lang));
    return words.left(digits(`${Math.floor(minutes / 60)}:${two(minutes % 60)}`, lang));
  };

  // Only the name words: a prayer name such as 'toString' or 'left' must not reach an
  // inherited property or one of the phrase builders.
  const name = (prayer) => {
    const word = Object.hasOwn(words, prayer) ? words[prayer] : undefined;
    return typeof word === 'string' ? word : String(prayer);
  };

  const sunEventName = (prayer) => {
    if (prayer === 'maghrib') return words.sunset;
    if (prayer === 'dhuhr') return words.noon;
    return name(prayer);
  };

  const labelTexts = (label) =>
    label.lines.map((line) => {
      switch (line.kind) {
        case 'name':
        case 'quietName':
          if (label.isGoldenHour) return words.goldenHour;
          return label.usesSunNames ? sunEventName(label.prayer) : name(label.prayer);
        case 'time':
          return clockTime(line.time, line.isApproximate);
        case 'timeLeft':
          return shortTimeLeft(line.minutes);
        default:
          return words.now;
      }
    });

  return Object.freeze({
    language: lang,
    direction: writingDirection(lang),
    zone,
    uses12Hour: twelve,
    words,
    digits: (text) => digits(text, lang),
    clockTime,
    shortTimeLeft,
    name,
    sunEventName,
    labelTexts,
  });
}
