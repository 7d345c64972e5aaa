// The Settings window's decisions, free of the page: which page shows, the choices of each
// select and what it shows, the patches the switches save, the notes with a link, and the
// checks a chosen sound file goes through before it is sent.

import { METHODS, LANDMARKS, automaticLandmark } from '../sky/index.js';
import { settingsForChoices } from '../sky/core/prayer.js';
import { METHOD_NAMES, digits } from './strings.js';

/** The pages, in the side list's order. */
export const PAGES = Object.freeze(['general', 'sky', 'prayer', 'about']);

/** Each page's title and side-list label, as a catalogue key. */
export const PAGE_TITLES = Object.freeze({
  general: 'General', sky: 'Sky', prayer: 'Prayer times', about: 'About',
});

/** The scene select's landmark groups, in order; only landmarks with art are offered. */
export const LANDMARK_GROUPS = Object.freeze([
  ['egypt', ['pyramids', 'alexandria', 'luxor', 'aswan', 'tanta', 'mansoura', 'sharmElSheikh']],
  ['arabWorld', ['makkah', 'madinah', 'marrakesh']],
  ['asia', ['istanbul', 'lahore', 'borobudur', 'japan']],
  ['europe', ['london', 'paris', 'berlin', 'netherlands']],
  ['americasAndOceania', ['newYork', 'sanFrancisco', 'sydney']],
]);

/** The largest sound file taken for the adhan: 30 MiB. */
export const MAX_SOUND_BYTES = 30 * 1024 * 1024;

/** What the hidden file field offers. */
export const SOUND_ACCEPT = 'audio/*,.mp3,.m4a,.wav,.aac,.wma,.flac,.ogg';

/**
 * The page an address names in its `page` parameter, else General.
 * @param {string} search the address's query, e.g. "?page=prayer"
 */
export function pageFromQuery(search) {
  const wanted = new URLSearchParams(search ?? '').get('page');
  return PAGES.includes(wanted) ? wanted : 'general';
}

/**
 * The page `step` places after `current` in the side list, wrapping at both ends.
 * @param {string} current
 * @param {1 | -1} step
 */
export function stepPage(current, step) {
  const at = Math.max(0, PAGES.indexOf(current));
  return PAGES[(at + step + PAGES.length) % PAGES.length];
}

/**
 * A note whose last sentence is a link: the text up to and with its last ". " is plain, the
 * rest is the link. A note with no such break has no link.
 * @param {string} text
 * @returns {{ plain: string, link: string | null }}
 */
export function splitNote(text) {
  const at = text.lastIndexOf('. ');
  if (at < 0 || at + 2 >= text.length) return { plain: text, link: null };
  return { plain: text.slice(0, at + 2), link: text.slice(at + 2) };
}

/**
 * The Hijri adjustment choices: −2 to +2 days, with the minus sign U+2212, the plus sign,
 * "None" for 0, and the language's digits.
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {'en' | 'ar'} language
 * @returns {{ value: number, label: string }[]}
 */
export function hijriChoices(t, language) {
  return [-2, -1, 0, 1, 2].map((value) => ({
    value,
    label: value === 0 ? t('None') : `${value < 0 ? '\u2212' : '+'}${digits(String(Math.abs(value)), language)}`,
  }));
}

/**
 * The method choices: "Automatic (…)" naming the method the city's country uses, whatever
 * method is saved, then every method by its name.
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {{ countryCode: string } | undefined} city
 * @returns {{ value: string, label: string }[]}
 */
export function methodChoices(t, city) {
  const automatic = settingsForChoices({ method: 'automatic' }, city?.countryCode).method;
  return [
    { value: 'automatic', label: t('Automatic (%@)', t(METHOD_NAMES[automatic] ?? automatic)) },
    ...METHODS.map((method) => ({ value: method, label: t(METHOD_NAMES[method] ?? method) })),
  ];
}

/**
 * The marks choices for prayer times shown or not, and the one the select shows: the saved
 * marks when they are a choice, else the first. Showing it saves nothing.
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {object} settings
 * @returns {{ choices: { value: string, label: string }[], shown: string }}
 */
export function markerChoices(t, settings) {
  const choices = settings.showPrayerTimes === true
    ? [
      { value: 'prayerTimes', label: t('Prayer times (on the sky)') },
      { value: 'sunriseAndSunset', label: t('Sunrise and sunset') },
      { value: 'skyOnly', label: t('No marks') },
    ]
    : [
      { value: 'sunriseAndSunset', label: t('Sunrise, noon and sunset') },
      { value: 'goldenHour', label: t('Golden hour') },
      { value: 'skyOnly', label: t('No marks') },
    ];
  const shown = choices.some((c) => c.value === settings.markers) ? settings.markers : choices[0].value;
  return { choices, shown };
}

/**
 * What "Show prayer times" saves: the switch and, in the same patch, the marks that go
 * with it.
 * @param {boolean} on
 */
export function prayerTimesPatch(on) {
  return { showPrayerTimes: on, markers: on ? 'prayerTimes' : 'sunriseAndSunset' };
}

/**
 * The scene choices: the three plain scenes after "Automatic", then the landmark groups,
 * each with only the landmarks that have art (an empty group is left out).
 * @param {(key: string, ...values: unknown[]) => string} t
 * @returns {{ plain: { value: string, label: string }[],
 *   groups: { label: string, choices: { value: string, label: string }[] }[] }}
 */
export function sceneChoices(t) {
  const plain = [
    { value: 'automatic', label: t('Automatic') },
    { value: 'desert', label: t('Desert') },
    { value: 'sea', label: t('Sea') },
    { value: 'oldCity', label: t('Old city') },
  ];
  const groups = LANDMARK_GROUPS
    .map(([group, names]) => ({
      label: t(`gallery.region.${group}`),
      choices: names.filter((name) => LANDMARKS.includes(name))
        .map((name) => ({ value: name, label: t(`gallery.${name}`) })),
    }))
    .filter((group) => group.choices.length > 0);
  return { plain, groups };
}

/**
 * The scene's secondary line: while the scene is automatic, the landmark the city gets (or
 * the desert); otherwise none.
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {object} settings
 * @param {object | undefined} city
 * @returns {string | null}
 */
export function sceneNote(t, settings, city) {
  if ((settings.scene || 'automatic') !== 'automatic') return null;
  const landmark = city ? automaticLandmark(city) : null;
  return t('Follows your city: %@', landmark ? t(`gallery.${landmark}`) : t('Desert'));
}

/**
 * The adhan choices: the packaged recording, the user's own file while one is saved, the
 * file picker, and off.
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {object} settings
 * @returns {{ value: string, label: string }[]}
 */
export function adhanChoices(t, settings) {
  const name = typeof settings.adhanFileName === 'string' && settings.adhanFileName !== '' ? settings.adhanFileName : null;
  return [
    { value: 'madinah', label: t("The Prophet's Mosque (Madinah)") },
    ...(name ? [{ value: 'file', label: t('win.ownFile', name) }] : []),
    { value: 'choose', label: t('Choose a file…') },
    { value: 'off', label: t('Off') },
  ];
}

/** A start-at-log-in state as the page keeps it: one of the four words, else nothing. */
export function startupState(value) {
  return ['on', 'off', 'blockedByUser', 'blockedByPolicy'].includes(value) ? value : null;
}

/**
 * The start-at-log-in switch: on, usable, and the lines under it.
 * @param {string | null} startup
 */
export function startupView(startup) {
  return {
    on: startup === 'on',
    disabled: startup === null || startup === 'blockedByPolicy',
    unknown: startup === null,
    blockedByUser: startup === 'blockedByUser',
  };
}

/**
 * The notes under the alerts group: the notifications' state, when it is unknown or the
 * system refuses them while the user wants them.
 * @param {boolean | null} notifications what the system allows; null when unknown
 * @param {object} settings
 * @returns {'unknown' | 'blocked' | null}
 */
export function notificationsNote(notifications, settings) {
  if (notifications === null) return 'unknown';
  if (notifications === false && settings.notificationsOn === true) return 'blocked';
  return null;
}

/**
 * The first check of a chosen sound file, before anything is played: too large, taken
 * without a test (WMA, which the test player cannot judge), or to be tried in the player.
 * @param {{ name: string, size: number }} file
 * @returns {'tooLarge' | 'untested' | 'test'}
 */
export function soundFileCheck(file) {
  if (file.size > MAX_SOUND_BYTES) return 'tooLarge';
  if (/\.wma$/i.test(file.name)) return 'untested';
  return 'test';
}

/**
 * The About page's version line: the version in the language's digits and the processor.
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {{ version?: string, arch?: string }} config
 * @param {'en' | 'ar'} language
 */
export function versionLine(t, config, language) {
  return t('win.version', digits(String(config.version ?? ''), language), config.arch === 'aarch64' ? 'Arm64' : 'x64');
}

/**
 * The location answer as a position, or null when it is not one a place can have.
 * @param {unknown} answer
 * @returns {{ latitude: number, longitude: number } | null}
 */
export function positionOf(answer) {
  const latitude = answer?.latitude;
  const longitude = answer?.longitude;
  const ok = (n, limit) => typeof n === 'number' && Number.isFinite(n) && Math.abs(n) <= limit;
  return ok(latitude, 90) && ok(longitude, 180) ? { latitude, longitude } : null;
}
