// Anonymous usage reports, crash reports, feedback and wrong-time reports, sent to the
// analytics service's public capture address with the webview's own requests: no library,
// no cookie, no referrer. Use events (the daily snapshot, onboarding finished, a changed
// setting, a crash) go only while the user shares usage; feedback and time reports go when
// the user presses Send and, when they cannot go at once, wait in local storage.
// What is sent is built here and only here: never a position, a file name, search text, or
// the name of the person or the computer.

import { LANDMARKS } from '../sky/index.js';
import { zoned } from '../sky/core/time.js';
import { CAPTURE_HOST, CAPTURE_KEY } from './endpoints.js';

/** The capture path on the service's host. */
export const CAPTURE_PATH = '/i/v0/e/';
/** Carried by every event. */
export const PLATFORM = 'linux';
/** The waiting queue's entry in the webview's local storage, and how many it keeps. */
export const WAITING_KEY = 'lumeira.waiting';
export const WAITING_LIMIT = 20;
/** A service that has not answered by then is given up on, so no page waits for it. */
export const SEND_TIMEOUT_MS = 10_000;

/** The tracked settings, in the order their changes are sent. */
const TRACKED_NAMES = ['scene', 'prayer_times', 'method', 'adhan'];
/** The times of a time report, in day order. */
const REPORTED_TIMES = ['fajr', 'sunrise', 'dhuhr', 'asr', 'maghrib', 'isha'];

/**
 * @typedef {{ language: string, version: string, windowsBuild?: number | null, arch: string,
 *   packaged: boolean, direct: boolean, osVersion?: string | null }} Facts the application facts
 * @typedef {{ event: string, installId: string, properties: object }} WaitingEvent
 * @typedef {{ message: string, location: string, app_version: string }} Crash
 */

const two = (n) => String(n).padStart(2, '0');
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const sharing = (settings) => settings?.shareUsage === true;

/**
 * A scene choice as reported: the sceneries as they are, a landmark as "landmark." and its
 * identifier ("landmark.paris").
 * @param {string} scene
 * @returns {string}
 */
export function sceneName(scene) {
  return LANDMARKS.includes(scene) ? `landmark.${scene}` : String(scene ?? 'automatic');
}

/**
 * The tracked settings of a settings record.
 * @param {object} settings
 * @returns {{ scene: string, prayer_times: 'on' | 'off', method: string, adhan: string }}
 */
export function trackedSettings(settings) {
  return {
    scene: sceneName(settings.scene || 'automatic'),
    prayer_times: settings.showPrayerTimes ? 'on' : 'off',
    method: settings.method || 'automatic',
    adhan: settings.adhan === 'file' ? 'own_file' : String(settings.adhan ?? 'madinah'),
  };
}

/**
 * True when both are tracked settings with the same names and values. A baseline that is
 * missing or was saved in another shape never equals the current one.
 * @param {unknown} a
 * @param {unknown} b
 */
export function sameTracked(a, b) {
  if (!isObject(a) || !isObject(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && a[key] === b[key]);
}

/**
 * The calendar day of a moment in a zone, by the engine's zone rules: "2025-03-12".
 * @param {string} zone an IANA zone
 * @param {number} [moment] milliseconds since the epoch; now unless given
 * @returns {string}
 */
export function dayIn(zone, moment = Date.now()) {
  const { year, month, day } = zoned(moment, zone);
  return `${String(year).padStart(4, '0')}-${two(month)}-${two(day)}`;
}

/** A moment's 24-hour clock time in a zone: "04:42". */
function clock24(moment, zone) {
  const { hour, minute } = zoned(moment, zone);
  return `${two(hour)}:${two(minute)}`;
}

/** The direct download, or the copy the system's packages installed. */
function distribution(facts) {
  return facts.packaged === true ? 'deb' : 'direct';
}

/** What the daily snapshot and onboarding finished both carry. */
function commonProperties(facts, settings, city) {
  return {
    app_version: facts.version,
    city: city.name,
    country: city.countryCode,
    scene: sceneName(settings.scene || 'automatic'),
    prayer_times_shown: settings.showPrayerTimes === true,
    app_language: facts.language === 'ar' ? 'ar' : 'en',
    windows_build: facts.windowsBuild ?? null,
    arch: facts.arch,
    distribution: distribution(facts),
  };
}

/** An e-mail address as typed: trimmed, and left out when nothing was typed. */
function emailProperty(email) {
  const trimmed = typeof email === 'string' ? email.trim() : '';
  return trimmed ? { email: trimmed } : {};
}

/**
 * Sends one event. True when the service took it, or answered in a way the page may not
 * read; false without an install identifier, a project key or a network facility, and on
 * any other answer, a network failure or a time-out. Nothing is retried here.
 * @param {string} event
 * @param {string} installId
 * @param {object} properties
 * @returns {Promise<boolean>}
 */
export async function capture(event, installId, properties) {
  if (!installId || !CAPTURE_KEY || typeof fetch !== 'function') return false;
  const body = JSON.stringify({
    api_key: CAPTURE_KEY,
    event,
    distinct_id: String(installId),
    // No person profile, and no place looked up from the address.
    properties: { ...properties, platform: PLATFORM, $process_person_profile: false, $geoip_disable: true },
  });
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), SEND_TIMEOUT_MS);
  try {
    const response = await fetch(CAPTURE_HOST + CAPTURE_PATH, {
      method: 'POST',
      // A simple request: the browser sends it without asking the service first.
      headers: { 'Content-Type': 'text/plain' },
      body,
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
      cache: 'no-store',
      signal: abort.signal,
    });
    response.body?.cancel().catch(() => {});
    return response.ok || response.type === 'opaque' || response.type === 'opaqueredirect';
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

// ---- The waiting queue ----

const isWaiting = (item) =>
  isObject(item) && typeof item.event === 'string' && typeof item.installId === 'string' && isObject(item.properties);

/** The waiting events; none when there are none or the stored list cannot be read. */
function readWaiting() {
  try {
    const list = JSON.parse(globalThis.localStorage?.getItem(WAITING_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter(isWaiting) : [];
  } catch {
    return [];
  }
}

/** Stores the newest waiting events; an empty list removes the entry. Refused: lost. */
function keepWaiting(list) {
  try {
    if (list.length === 0) globalThis.localStorage?.removeItem(WAITING_KEY);
    else globalThis.localStorage?.setItem(WAITING_KEY, JSON.stringify(list.slice(-WAITING_LIMIT)));
  } catch {
    // Storage refused: these events are lost, and the page goes on.
  }
}

/** Sends a report the user asked to send; when it does not go, it waits. */
async function sendOrWait(event, installId, properties) {
  if (await capture(event, installId, properties)) return true;
  if (installId) keepWaiting([...readWaiting(), { event, installId: String(installId), properties }]);
  return false;
}

/**
 * Sends what waits, one event after the other, keeping those not taken in their order.
 * Nothing is tried while the webview says it is offline.
 * @returns {Promise<void>}
 */
export async function sendWaiting() {
  const waiting = readWaiting();
  if (waiting.length === 0 || globalThis.navigator?.onLine === false) return;
  const taken = [];
  for (const item of waiting) {
    if (await capture(item.event, item.installId, item.properties)) taken.push(JSON.stringify(item));
  }
  if (taken.length === 0) return;
  // Read again: the feedback window may have added a report while these were on their way,
  // and it must not be written over.
  const now = readWaiting();
  for (const text of taken) {
    const at = now.findIndex((item) => JSON.stringify(item) === text);
    if (at !== -1) now.splice(at, 1);
  }
  keepWaiting(now);
}

// ---- The events ----

/**
 * The daily snapshot, at most once per city day while sharing is on.
 * @param {Facts} facts
 * @param {object} settings the saved settings
 * @param {{ name: string, countryCode: string, timeZone: string }} city
 * @returns {Promise<string | null>} the city day sent, for the caller to save as
 *   `lastSnapshotDay` (with `menuOpens` 0); null when nothing was taken
 */
export async function sendSnapshot(facts, settings, city) {
  if (!sharing(settings)) return null;
  const day = dayIn(city.timeZone);
  if (settings.lastSnapshotDay === day) return null;
  const menuOpens = Number.isInteger(settings.menuOpens) && settings.menuOpens > 0 ? settings.menuOpens : 0;
  const taken = await capture('daily_snapshot', settings.installId, {
    ...commonProperties(facts, settings, city),
    method: settings.method || 'automatic',
    menu_opens: menuOpens,
  });
  return taken ? day : null;
}

/**
 * Onboarding finished, while sharing is on as that Continue saved it.
 * @param {Facts} facts
 * @param {object} settings the settings as saved by Continue
 * @param {{ name: string, countryCode: string }} city
 * @returns {Promise<boolean>} true when taken
 */
export async function sendOnboardingFinished(facts, settings, city) {
  if (!sharing(settings)) return false;
  return capture('onboarding_finished', settings.installId, commonProperties(facts, settings, city));
}

/**
 * One `setting_changed` for each tracked setting that differs from the saved baseline
 * (`reported`), one after the other, scene first. Nothing without a baseline or while
 * sharing is off; a failed send is not tried again.
 * @param {object} settings the new settings record
 * @returns {Promise<ReturnType<typeof trackedSettings>>} the tracked settings now, for the
 *   caller to save as the new baseline when they differ from it
 */
export async function sendChanges(settings) {
  const tracked = trackedSettings(settings);
  const baseline = settings.reported;
  if (!isObject(baseline) || !sharing(settings)) return tracked;
  for (const name of TRACKED_NAMES) {
    if (tracked[name] !== baseline[name]) {
      await capture('setting_changed', settings.installId, { setting: name, value: tracked[name] });
    }
  }
  return tracked;
}

/**
 * The last run's crash, as the service's exception event, with the version that crashed.
 * @param {Facts} facts
 * @param {object} settings
 * @param {Crash | null} crash the record `take_crash` answered
 * @returns {Promise<boolean>} true when taken
 */
export async function sendCrash(facts, settings, crash) {
  if (!isObject(crash) || !sharing(settings)) return false;
  return capture('$exception', settings.installId, {
    app_version: String(crash.app_version ?? ''),
    windows_build: facts.windowsBuild ?? null,
    arch: facts.arch,
    $exception_list: [{
      type: 'panic',
      value: String(crash.message ?? ''),
      mechanism: { handled: false, synthetic: false },
      module: String(crash.location ?? ''),
    }],
  });
}

/**
 * The feedback form's message, whatever the sharing switch says.
 * @param {Facts} facts
 * @param {object} settings
 * @param {{ text: string, email?: string }} message as typed
 * @returns {Promise<boolean>} true when sent now, false when left waiting
 */
export async function sendFeedback(facts, settings, { text, email }) {
  return sendOrWait('feedback_sent', settings.installId, {
    text: String(text ?? '').trim(),
    app_version: facts.version,
    $os_version: facts.osVersion || 'Linux',
    ...emailProperty(email),
  });
}

/**
 * A wrong-time report: the city, the prayer settings shown, the times shown (24-hour, in
 * the city's zone, "≈" before an estimate; none on a day without times) and what the user
 * says the right times are. Sent whatever the sharing switch says.
 * @param {Facts} facts
 * @param {object} settings
 * @param {{
 *   city: { name: string, countryCode: string, timeZone: string },
 *   prayer: { method: string, asrSchool: string },
 *   times: { fajr: number, sunrise: number, dhuhr: number, asr: number, maghrib: number,
 *     isha: number, approximate?: Set<string>, day?: object } | null,
 *   text: string, email?: string,
 * }} report
 * @returns {Promise<boolean>} true when sent now, false when left waiting
 */
export async function sendTimeReport(facts, settings, { city, prayer, times, text, email }) {
  const zone = city.timeZone;
  const day = times?.day;
  const properties = {
    app_version: facts.version,
    city: city.name,
    country: city.countryCode,
    // The day the times shown belong to, which is today when the form opened.
    date: day ? `${String(day.year).padStart(4, '0')}-${two(day.month)}-${two(day.day)}` : dayIn(zone),
    time_zone: zone,
    method: prayer.method,
    asr_method: prayer.asrSchool,
    right_times: String(text ?? '').trim(),
  };
  for (const name of REPORTED_TIMES) {
    const moment = times?.[name];
    if (typeof moment !== 'number' || !Number.isFinite(moment)) continue;
    properties[name] = (times.approximate?.has(name) ? '≈' : '') + clock24(moment, zone);
  }
  return sendOrWait('prayer_time_report', settings.installId, { ...properties, ...emailProperty(email) });
}
