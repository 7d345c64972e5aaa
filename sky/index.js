// The sky engine's front door: one city and one moment become a frame (everything drawn
// for that moment), a live sky keeps a canvas painted as time passes, and a sentence
// describes the picture for screen readers. The engine reads no network, location or
// device zone; only the live sky reads the clock, and only when no moment is fixed.

import { isKnownTimeZone, dayOf } from './core/time.js';
import { sunDay, sunLight, morningGoldenHour, eveningGoldenHour } from './core/sun.js';
import {
  prayerStatus, settingsForCountry, METHODS, withRealSunriseAndSunset,
} from './core/prayer.js';
import { moonDay, MOON_PHASES } from './core/moon.js';
import { skyObjects } from './core/objects.js';
import { loadCities, cityFromRow } from './core/cities.js';
import { makeScene, groundOf, DESERT } from './scene/scene.js';
import { makeLayout, rect } from './scene/layout.js';
import { makeOverlay } from './scene/overlay.js';
import { compactOverlay } from './scene/compact.js';
import { loadScenery, LANDMARKS, automaticLandmark } from './scene/landmark.js';
import { makeWords, interfaceLanguage } from './paint/words.js';
import { paint } from './paint/painter.js';

export {
  loadCities, cityFromRow, loadScenery, makeWords, moonDay, MOON_PHASES, settingsForCountry,
  METHODS, LANDMARKS, automaticLandmark, dayOf,
};

/** The engine's version. */
export { VERSION } from './version.js';

/** Repaints fall this long after each whole minute, so the minute has surely turned. */
const MINUTE_MS = 60_000;
const PAST_THE_MINUTE_MS = 50;
/** A window being dragged repaints once its size has been still this long. */
const RESIZE_SETTLE_MS = 150;
/** Beyond this pixel ratio a sharper picture is not worth the paint time. */
const MAX_PIXEL_RATIO = 3;
/**
 * The live canvas is drawn by the processor, never on the graphics card. A picture painted
 * once a minute gains nothing there, and WebKitGTK's card-drawn canvas keeps what it makes
 * for each filled path in a cache of its own: the star field's paths are new every minute,
 * so at night the web process grew by about 3 MiB with each paint at 1920 × 1080, by
 * 250 MiB in three hours (tools/bench/heap.mjs --engine webkit). On the processor the same
 * nights stay flat, and a paint takes half the time. The painter also reads this canvas
 * back, to keep the background behind a see-through landmark, which is what the setting is
 * named after.
 */
const LIVE_CONTEXT = Object.freeze({ willReadFrequently: true });

/**
 * @typedef {import('./core/cities.js').City} City
 * @typedef {import('./scene/layout.js').Rect} Rect
 * @typedef {'prayerTimes' | 'sunriseAndSunset' | 'goldenHour' | 'skyOnly'} Markers
 * @typedef {{
 *   city: City, moment: number | Date, showPrayerTimes?: boolean, scenery?: object,
 *   settings?: object, markers?: Markers, showsAllTimes?: boolean,
 *   reducesTransparency?: boolean, width?: number, height?: number, safeArea?: Rect,
 * }} SkyOptions
 * @typedef {{
 *   markers: Markers, showsAllTimes: boolean, reducesTransparency: boolean,
 *   marksNoon: boolean, noon: number | null, goldenHourEdges: number[],
 * }} OverlayOptions
 * @typedef {{
 *   city: City, moment: number, scene: object, layout: object, status: object,
 *   objects: object, overlay: object, options: OverlayOptions, sunDay: object,
 * }} Frame
 */

/**
 * Refuses a city that cannot be drawn: no place, a place off the globe, or a time zone
 * the engine's zone table does not know.
 * @param {City} city
 */
export function checkCity(city) {
  const location = city?.location;
  const { latitude, longitude } = location ?? {};
  if (!location || !Number.isFinite(latitude) || !Number.isFinite(longitude)
    || Math.abs(latitude) > 90 || Math.abs(longitude) > 180) {
    throw new Error('A city needs a latitude (-90 to 90) and a longitude (-180 to 180)');
  }
  if (!isKnownTimeZone(city.timeZone)) throw new Error(`Unknown time zone: ${city.timeZone}`);
}

/** A moment as milliseconds since the epoch, or NaN when it is none. */
function momentOf(moment) {
  if (moment instanceof Date) return moment.getTime();
  return typeof moment === 'number' ? moment : NaN;
}

/**
 * The marker choice actually used: without prayer times there is nothing to mark as a
 * prayer, so the sun's rise and set are marked; with them, the golden hour gives way.
 * @param {boolean} showPrayerTimes
 * @param {Markers} [markers]
 * @returns {Markers}
 */
export function effectiveMarkers(showPrayerTimes, markers = 'prayerTimes') {
  if (!showPrayerTimes && markers === 'prayerTimes') return 'sunriseAndSunset';
  if (showPrayerTimes && markers === 'goldenHour') return 'prayerTimes';
  return markers;
}

/**
 * The golden hour's inner edges of a day: the end of the morning one and the start of
 * the evening one, each where it exists.
 */
function goldenHourEdgesOf(location, noon) {
  const light = sunLight(location, noon);
  const edges = [];
  const morning = morningGoldenHour(light, noon);
  const evening = eveningGoldenHour(light, noon);
  if (morning) edges.push(morning.end);
  if (evening) edges.push(evening.start);
  return edges;
}

/**
 * Everything drawn for a city at a moment. Nothing is cached between calls.
 * @param {SkyOptions} options
 * @returns {Frame}
 */
export function skyAt(options) {
  const { city } = options;
  checkCity(city);
  const moment = momentOf(options.moment);
  if (!Number.isFinite(moment)) throw new Error('A moment must be a valid Date');
  const width = options.width ?? 1440;
  const height = options.height ?? 900;
  if (!(width > 0 && height > 0)) throw new Error('The picture needs a width and a height');

  const { location, timeZone: zone } = city;
  const showPrayerTimes = Boolean(options.showPrayerTimes);
  const scenery = options.scenery ?? DESERT;
  const settings = options.settings ?? settingsForCountry(city.countryCode);

  let status = prayerStatus(moment, location, zone, settings);
  const day = sunDay(location, status.today, zone);
  if (!showPrayerTimes && day.kind === 'risesAndSets') {
    status = withRealSunriseAndSunset(status, day.sunrise, day.sunset);
  }

  const scene = makeScene(location, zone, moment, status.todayTimes, scenery);
  const layout = makeLayout(width, height, scene.arcRadiusYDesign, scene.facesNorth, groundOf(scenery));

  const markers = effectiveMarkers(showPrayerTimes, options.markers ?? 'prayerTimes');
  const marksNoon = !showPrayerTimes;
  const overlayOptions = {
    markers,
    showsAllTimes: Boolean(options.showsAllTimes),
    reducesTransparency: Boolean(options.reducesTransparency),
    marksNoon,
    noon: marksNoon || markers === 'goldenHour' ? day.noon : null,
    goldenHourEdges: markers === 'goldenHour' ? goldenHourEdgesOf(location, day.noon) : [],
  };

  const objects = skyObjects(location, moment);
  const safeArea = options.safeArea ?? rect(0, 0, width, height);
  const overlay = makeOverlay(scene, status, moment, layout, safeArea, overlayOptions, objects);
  return { city, moment, scene, layout, status, objects, overlay, options: overlayOptions, sunDay: day };
}

const DESCRIPTIONS = Object.freeze({
  en: Object.freeze({
    daylight: 'Daylight', low: 'The sun is low', twilight: 'Twilight', night: 'Night',
    moon: 'the moon is up', separator: ', ',
  }),
  ar: Object.freeze({
    daylight: 'نهار', low: 'الشمس منخفضة', twilight: 'شفق', night: 'ليل',
    moon: 'القمر ظاهر', separator: '، ',
  }),
});

/**
 * One sentence for screen readers: the light, the moon, and the stressed label's lines.
 * @param {Frame} frame
 * @param {ReturnType<typeof makeWords>} words
 * @returns {string}
 */
export function describe(frame, words) {
  const text = DESCRIPTIONS[interfaceLanguage(words?.language)];
  const altitude = frame.scene.sunAltitudeDegrees;
  const parts = [];
  if (altitude > 6) parts.push(text.daylight);
  else if (altitude > 0) parts.push(text.low);
  else if (altitude > -6) parts.push(text.twilight);
  else parts.push(text.night);
  if (frame.overlay.moon) parts.push(text.moon);
  const stressed = frame.overlay.labels.find((label) => label.isStressed);
  if (stressed && frame.status.todayTimes) parts.push(words.labelTexts(stressed).join(' '));
  return parts.join(text.separator);
}

// ---------------------------------------------------------------------------------------
// The live sky.

const LIVE_DEFAULTS = Object.freeze({
  city: null,
  language: 'en',
  showPrayerTimes: false,
  scene: 'automatic',
  moment: null,
  settings: null,
  markers: null,
  showsAllTimes: null,
  safeArea: null,
  compact: null,
  hour12: null,
  fontFamily: null,
  onDraw: null,
});

/**
 * The key of the scenery a state needs: the same key means the same loaded scenery.
 * @param {{ city: City | null, scene: string }} state
 */
export function sceneryKey(state) {
  const { city } = state;
  if (!city) return null;
  return [city.id ?? city.name, city.countryCode, city.region ?? '', state.scene ?? 'automatic'].join('|');
}

/** Whether the page is shown; a host without the signal counts as always shown. */
function pageVisible() {
  return typeof document === 'undefined' || document.visibilityState !== 'hidden';
}

/**
 * The canvas's size in points: its laid-out size while it is in a document, rounded to
 * whole points; a canvas with no layout (not in a document, or off-screen) is taken at its
 * own pixel size. `laidOut` tells which, since only a laid-out canvas may be resized.
 */
function canvasSize(canvas) {
  if (canvas.isConnected && typeof canvas.getBoundingClientRect === 'function') {
    const box = canvas.getBoundingClientRect();
    const width = Math.round(box.width);
    const height = Math.round(box.height);
    if (width > 0 && height > 0) return { width, height, laidOut: true };
    // A laid-out canvas of no size (hidden, collapsed) has nothing to show; its pixel
    // size is left alone, or each paint would grow it by the pixel ratio.
    return { width: 0, height: 0, laidOut: true };
  }
  return { width: canvas.width, height: canvas.height, laidOut: false };
}

function pixelRatio() {
  const ratio = globalThis.devicePixelRatio;
  return Math.min(ratio > 0 ? ratio : 1, MAX_PIXEL_RATIO);
}

/**
 * A live sky on a canvas. Nothing is painted until `start`, a setter or `draw`.
 * @param {HTMLCanvasElement} canvas
 * @param {Partial<typeof LIVE_DEFAULTS> & { moment?: number | Date | null }} [options]
 */
export function createSky(canvas, options = {}) {
  const state = { ...LIVE_DEFAULTS };
  for (const key of Object.keys(LIVE_DEFAULTS)) if (options[key] !== undefined) state[key] = options[key];
  if (state.city) checkCity(state.city);
  state.moment = state.moment === null ? null : fixedMoment(state.moment);

  let scenery = DESERT;
  let loadedKey = null;
  let running = false;
  let timer = null;
  let resizeTimer = null;
  let watcher = null;
  let lastFrame = null;
  let lastSize = null;

  function fixedMoment(moment) {
    if (moment === null || moment === undefined) return null;
    const ms = momentOf(moment);
    if (!Number.isFinite(ms)) throw new Error('A moment must be a valid Date');
    return ms;
  }

  /** Loads the scenery the state needs, unless it is loaded; an overtaken load is dropped. */
  async function ensureScenery() {
    const key = sceneryKey(state);
    if (key === null || key === loadedKey) return;
    const loaded = await loadScenery(state.city, state.scene ?? 'automatic');
    if (sceneryKey(state) !== key) return;
    scenery = loaded;
    loadedKey = key;
  }

  function draw() {
    const size = canvasSize(canvas);
    lastSize = size;
    if (!(size.width > 0 && size.height > 0) || !state.city) return null;
    const ratio = size.laidOut ? pixelRatio() : 1;
    const pixelWidth = Math.round(size.width * ratio);
    const pixelHeight = Math.round(size.height * ratio);
    // Assigning a canvas's size clears it, so it is assigned only when it changes.
    if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
    if (canvas.height !== pixelHeight) canvas.height = pixelHeight;

    const moment = state.moment ?? Date.now();
    let frame = skyAt({
      city: state.city,
      moment,
      showPrayerTimes: state.showPrayerTimes,
      scenery,
      settings: state.settings ?? undefined,
      markers: state.markers ?? undefined,
      showsAllTimes: state.showsAllTimes ?? undefined,
      width: size.width,
      height: size.height,
      safeArea: state.safeArea ?? undefined,
    });
    if (state.compact) frame = { ...frame, overlay: compactOverlay(frame.overlay) };
    const words = makeWords(state.language, state.city.timeZone, state.hour12 ?? undefined);

    const ctx = canvas.getContext('2d', LIVE_CONTEXT);
    ctx.setTransform(pixelWidth / size.width, 0, 0, pixelHeight / size.height, 0, 0);
    paint(ctx, frame, words, { fontFamily: state.fontFamily ?? undefined, pixelRatio: ratio });

    lastFrame = frame;
    state.onDraw?.(frame, words);
    return frame;
  }

  function schedule() {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    if (!running || state.moment !== null || !pageVisible()) return;
    const now = Date.now();
    timer = setTimeout(() => {
      timer = null;
      try {
        draw();
      } finally {
        schedule();
      }
    }, MINUTE_MS - (now % MINUTE_MS) + PAST_THE_MINUTE_MS);
  }

  /**
   * Ensures the scenery, paints and schedules. A failed load keeps the scenery that was
   * there; the sky is still painted and the timer kept, and the error goes to the caller.
   */
  async function refresh() {
    let failure = null;
    try {
      await ensureScenery();
    } catch (e) {
      failure = e;
    }
    const frame = draw();
    schedule();
    if (failure) throw failure;
    return frame;
  }

  function onVisibility() {
    if (running && pageVisible()) draw();
    schedule();
  }

  // Web fonts load lazily: a label painted before its face arrived is painted again.
  function onFonts() {
    if (lastFrame !== null) draw();
  }

  function onResize() {
    // The watcher also reports when it starts, and may do so while the first paint waits
    // for its scenery: a size that has not changed since the last paint (or before the
    // first) needs no paint of its own.
    const size = canvasSize(canvas);
    const unchanged = lastSize === null || (size.width === lastSize.width && size.height === lastSize.height);
    if (unchanged && resizeTimer === null) return;
    if (resizeTimer !== null) clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      resizeTimer = null;
      if (running) draw();
    }, RESIZE_SETTLE_MS);
  }

  return {
    /** Starts the minute timer, the visibility and size watching, and paints. */
    async start() {
      running = true;
      if (typeof document !== 'undefined') {
        document.removeEventListener('visibilitychange', onVisibility);
        document.addEventListener('visibilitychange', onVisibility);
        document.fonts?.removeEventListener?.('loadingdone', onFonts);
        document.fonts?.addEventListener?.('loadingdone', onFonts);
      }
      if (typeof ResizeObserver === 'function' && watcher === null) {
        watcher = new ResizeObserver(onResize);
        watcher.observe(canvas);
      }
      return refresh();
    },
    /** Stops every timer and watcher; the last frame stays. */
    stop() {
      running = false;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      if (resizeTimer !== null) clearTimeout(resizeTimer);
      resizeTimer = null;
      if (typeof document !== 'undefined') {
        document.removeEventListener('visibilitychange', onVisibility);
        document.fonts?.removeEventListener?.('loadingdone', onFonts);
      }
      watcher?.disconnect();
      watcher = null;
    },
    /** Shows a fixed moment, or the live time again with none. */
    setMoment(moment) {
      state.moment = fixedMoment(moment);
      const frame = draw();
      schedule();
      return frame;
    },
    async setCity(city) {
      checkCity(city);
      state.city = city;
      return refresh();
    },
    setLanguage(language) {
      state.language = language;
      return draw();
    },
    setShowPrayerTimes(show) {
      state.showPrayerTimes = Boolean(show);
      return draw();
    },
    async setScene(choice) {
      state.scene = choice;
      return refresh();
    },
    /** Any set of changes to the state at once. */
    async update(changes = {}) {
      if ('city' in changes) checkCity(changes.city);
      const moment = 'moment' in changes ? fixedMoment(changes.moment) : state.moment;
      for (const key of Object.keys(LIVE_DEFAULTS)) if (key in changes) state[key] = changes[key];
      state.moment = moment;
      state.showPrayerTimes = Boolean(state.showPrayerTimes);
      return refresh();
    },
    draw,
    frame: () => lastFrame,
  };
}
