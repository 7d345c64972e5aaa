// The wallpaper page's decisions, free of the page: which screen it is, the sky options from
// the settings, the log line, and on the primary screen what it tells the native side (the
// tray menu's words, the tooltip, today's prayers and the end of "Mute for today") and when
// it sends the usage reports.
// Times and calendar days come from the engine's own zone rules, never from Intl's zones.

import { addDays, dayOf, startOfDay, zoned } from '../sky/core/time.js';
import { PRAYERS, isPrayer, minutesLeft } from '../sky/core/prayer.js';
import { interfaceLanguage } from './strings.js';
import { trackedSettings, sameTracked } from './usage.js';

/** The five prayers that can get a notification, in day order; sunrise never does. */
export const NOTIFIED_PRAYERS = Object.freeze(PRAYERS.filter(isPrayer));

/**
 * @typedef {{ x: number, y: number, width: number, height: number }} Rect
 * @typedef {{ index: number, primary: boolean, safeArea: Rect | null }} Place
 * @typedef {{ prayer: string, atMs: number, title: string, body: string }} Prayer
 */

const finite = (n) => typeof n === 'number' && Number.isFinite(n);

/**
 * The screen this page draws, from the record the native side puts on the page. Without a
 * record the page is the primary screen, number 0, with no safe area.
 * @param {unknown} record `window.__LUMEIRA_PLACE__`
 * @returns {Place}
 */
export function placeOf(record) {
  if (record === null || typeof record !== 'object') return { index: 0, primary: true, safeArea: null };
  const index = Number.isInteger(record.index) && record.index >= 0 ? record.index : 0;
  const area = record.safeArea;
  const safeArea =
    area && typeof area === 'object' && finite(area.x) && finite(area.y) &&
    finite(area.width) && finite(area.height) && area.width > 0 && area.height > 0
      ? { x: area.x, y: area.y, width: area.width, height: area.height }
      : null;
  return { index, primary: record.primary === true, safeArea };
}

/**
 * The live sky's options from the saved settings, rebuilt whole on every change.
 * @param {object} settings the saved Settings record
 * @param {object} city the City drawn
 * @param {'en' | 'ar'} language the page's language
 * @param {object} prayer the engine's prayer settings for these settings and this city
 */
export function skyOptions(settings, city, language, prayer) {
  return {
    city,
    language,
    showPrayerTimes: settings.showPrayerTimes === true,
    scene: settings.scene || 'automatic',
    markers: settings.markers || 'prayerTimes',
    showsAllTimes: settings.showsAllTimes === true,
    settings: prayer,
  };
}

/**
 * A settings record whose saved language differs from the one held: the page reloads, since
 * the application then answers in the new language. Saved values are compared, so "system"
 * to the system's own language reloads too.
 */
export function needsReload(held, next) {
  return held?.language !== next?.language;
}

/**
 * Follows settings events one after the other, in the order they came: a record that needs a
 * new page reloads it; any other is handed to `apply` with whether the city changed. A
 * failure of one event leaves the next ones followed.
 * @param {() => object} held the record the page holds now
 * @param {(next: object, cityChanged: boolean) => Promise<void> | void} apply
 * @param {() => void} [reload]
 * @returns {(next: object) => Promise<void>} the listener; its promise ends with that event
 */
export function settingsFollower(held, apply, reload = () => location.reload()) {
  let following = Promise.resolve();
  return (next) => {
    following = following
      .then(async () => {
        const current = held();
        if (needsReload(current, next)) {
          reload();
          return;
        }
        await apply(next, next?.cityId !== current?.cityId);
      })
      .catch(() => {});
    return following;
  };
}

/**
 * The log line after the first picture: "sky 0 drawn: Cairo (360630) en 2880x1800px".
 * @param {number} index the screen's number
 * @param {object} city
 * @param {string} language
 * @param {{ width: number, height: number }} canvas its size in device pixels
 */
export function logLine(index, city, language, canvas) {
  return `sky ${index} drawn: ${city.name} (${city.id}) ${language} ${canvas.width}x${canvas.height}px`;
}

/**
 * The tray menu's words in the page's language.
 * @param {(key: string, ...values: unknown[]) => string} t
 */
export function menuLabels(t) {
  return {
    open: t('win.open'),
    mute: t('Mute for today'),
    settings: t('Settings…'),
    feedback: t('Send Feedback…'),
    quit: t('Quit Lumeira'),
    stopAdhan: t('Stop adhan'),
  };
}

/**
 * The tray tooltip for a picture. With prayer times shown, a prayer that began less than 20
 * minutes ago is "now"; otherwise the next prayer (sunrise not counted) with the time left to
 * it. With prayer times off, the next of the day's six events by its sun-event name. With no
 * next event (a polar day), the product's name alone.
 * @param {{ moment: number, status: object }} frame
 * @param {ReturnType<typeof import('../sky/paint/words.js').makeWords>} words
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {boolean} showPrayerTimes
 * @returns {string}
 */
export function tooltipText(frame, words, t, showPrayerTimes) {
  const { status, moment } = frame;
  if (showPrayerTimes && status.now) return t('win.tooltipNow', words.name(status.now.prayer));
  const next = showPrayerTimes ? status.nextPrayer : status.next;
  if (!next) return t('Lumeira');
  const name = showPrayerTimes ? words.name(next.prayer) : words.sunEventName(next.prayer);
  return t('win.tooltip', name, words.shortTimeLeft(minutesLeft(next, moment)));
}

// The notification body's clock is the locale's own: "5:03 AM" in en-US, "٥:٠٣ ص" in ar-EG.
// Intl only formats here: the wall-clock time comes from the engine's zone rules and is
// handed to Intl as a UTC time, so a stale zone table in the webview cannot move it.
const CLOCKS = {
  en: new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit', hour12: true, timeZone: 'UTC' }),
  ar: new Intl.DateTimeFormat('ar-EG', { hour: 'numeric', minute: '2-digit', hour12: true, timeZone: 'UTC' }),
};

/**
 * A moment's time in a zone, by the locale's own 12-hour clock.
 * @param {number} moment
 * @param {string} zone
 * @param {'en' | 'ar'} language
 */
export function localeClock(moment, zone, language) {
  const w = zoned(moment, zone);
  const wall = Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute, w.second);
  return CLOCKS[interfaceLanguage(language)].format(wall);
}

/**
 * Today's prayers that get a notification: each of the five prayers that has a time today
 * and whose time is not an estimate (a high-latitude rule's Fajr or Isha). Empty with prayer
 * times off or on a day without times.
 * @param {{ city: object, status: object }} frame
 * @param {ReturnType<typeof import('../sky/paint/words.js').makeWords>} words
 * @param {(key: string, ...values: unknown[]) => string} t
 * @param {boolean} showPrayerTimes
 * @returns {Prayer[]}
 */
export function prayerList(frame, words, t, showPrayerTimes) {
  const times = frame.status.todayTimes;
  if (!showPrayerTimes || !times) return [];
  const { city } = frame;
  const language = interfaceLanguage(words.language);
  const cityName = language === 'ar' ? city.arabicName || city.name : city.name;
  const approximate = times.approximate ?? new Set();
  return NOTIFIED_PRAYERS
    .filter((prayer) => finite(times[prayer]) && !approximate.has(prayer))
    .map((prayer) => ({
      prayer,
      atMs: times[prayer],
      title: t('notification.title', words.name(prayer)),
      body: cityName + t('listSeparator') + localeClock(times[prayer], city.timeZone, language),
    }));
}

/**
 * The end of "Mute for today": the first moment of the city's next calendar day after a
 * moment. Where the clocks skip midnight, that is the first moment after the gap.
 * @param {number} moment
 * @param {string} zone
 * @returns {number}
 */
export function muteEndMs(moment, zone) {
  return startOfDay(addDays(dayOf(moment, zone), 1, zone), zone);
}

/**
 * What the primary screen tells the native side after each picture: the tooltip and today's
 * prayers, each only when its text differs from the last one sent. Failures are ignored;
 * the page goes on drawing.
 * @param {{
 *   invoke: (command: string, args: object) => Promise<unknown>,
 *   t: (key: string, ...values: unknown[]) => string,
 *   showPrayerTimes: () => boolean,
 * }} io
 */
export function createReporter({ invoke, t, showPrayerTimes }) {
  let lastTooltip = '';
  let lastPrayers = '';

  const send = (command, args) => {
    try {
      Promise.resolve(invoke(command, args)).catch(() => {});
    } catch {
      // A bridge that fails before answering is no different from a failed command.
    }
  };

  return {
    /**
     * Reports after one picture.
     * @param {{ moment: number, city: object, status: object }} frame
     * @param {object} words the words set the picture was drawn with
     */
    report(frame, words) {
      const shown = showPrayerTimes();
      const tooltip = tooltipText(frame, words, t, shown);
      if (tooltip !== lastTooltip) {
        lastTooltip = tooltip;
        send('set_tooltip', { text: tooltip });
      }
      const prayers = prayerList(frame, words, t, shown);
      const text = JSON.stringify(prayers);
      // The first list of a page load is sent even when it is empty ('[]' differs from ''),
      // so the native side always hears one.
      if (text !== lastPrayers) {
        lastPrayers = text;
        send('set_prayers', {
          prayers,
          stopLabel: t('Stop adhan'),
          muteEndMs: muteEndMs(frame.moment, frame.city.timeZone),
        });
      }
    },
    /** After a settings change the next picture sends the list again, whatever it holds. */
    forgetPrayers() {
      lastPrayers = '';
    },
  };
}

/** No daily snapshot is tried in a page's first minute. */
export const SNAPSHOT_DELAY_MS = 60_000;

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/**
 * The primary screen's usage reports: the baseline of tracked settings (saved without any
 * event when none is saved), the changes from it after each settings event, and with each
 * picture from a minute after the page loaded, the daily snapshot and whatever waits.
 * Changes are reported one settings event after the other and snapshot attempts never
 * overlap; neither holds up drawing or following the settings, however long the service
 * takes to answer.
 * @param {{
 *   usage: {
 *     sendSnapshot: (facts: object, settings: object, city: object) => Promise<string | null>,
 *     sendChanges: (settings: object) => Promise<object>,
 *     sendWaiting: () => Promise<void>,
 *   },
 *   save: (patch: object) => Promise<unknown>,
 *   startedAt: number,
 *   online: () => boolean,
 * }} io
 */
export function createUsageReporter({ usage, save, startedAt, online }) {
  // What this page saved last, which the settings it holds may not show yet: a settings
  // event that was on its way before the save was heard must not report the same change
  // twice, nor the same day's snapshot.
  let baseline = null;
  let sentDay = null;
  let sending = false;
  let changes = Promise.resolve();

  return {
    /**
     * At start: a record without a baseline gets one, without any event.
     * @param {object} settings
     * @returns {Promise<void>}
     */
    async start(settings) {
      if (isRecord(settings.reported)) return;
      baseline = trackedSettings(settings);
      await save({ reported: baseline }).catch(() => {
        baseline = null;  // not saved: the next event saves one, still without events
      });
    },

    /**
     * After a settings event: the changes from the baseline, and the new baseline saved.
     * @param {() => object} current the settings the page holds when the report runs
     * @returns {Promise<void>} ends when this event's report has ended
     */
    follow(current) {
      changes = changes.then(async () => {
        const held = current();
        const record = baseline ? { ...held, reported: baseline } : held;
        const tracked = await usage.sendChanges(record);
        if (sameTracked(tracked, record.reported)) return;
        baseline = tracked;
        await save({ reported: tracked });
      }).catch(() => {});
      return changes;
    },

    /**
     * After a picture: an attempt at the daily snapshot and at what waits, unless one is
     * under way, the page is less than a minute old, or the webview says it is offline.
     * @param {number} moment the picture's moment
     * @param {object} facts the application facts
     * @param {object} settings
     * @param {object} city
     * @returns {Promise<void> | null} the attempt, or null when none started
     */
    minute(moment, facts, settings, city) {
      if (sending || !(moment - startedAt > SNAPSHOT_DELAY_MS) || !online()) return null;
      sending = true;
      const record = sentDay ? { ...settings, lastSnapshotDay: sentDay } : settings;
      return (async () => {
        try {
          const day = await usage.sendSnapshot(facts, record, city);
          if (day) {
            sentDay = day;
            await save({ lastSnapshotDay: day, menuOpens: 0 }).catch(() => {});
          }
          await usage.sendWaiting();
        } catch {
          // Tried again with the next picture.
        } finally {
          sending = false;
        }
      })();
    },
  };
}
