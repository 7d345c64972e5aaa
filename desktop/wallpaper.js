// One screen's live sky behind the desktop icons. The page on the primary screen also tells
// the native side what it needs without a page of its own: the tray menu's words, the
// tooltip, and today's prayers with the end of "Mute for today"; and it sends the anonymous
// usage reports and the last run's crash.

import {
  invoke, listen, start, setSettings, onSettings, log, prayerSettings, loadFonts,
} from './bridge.js';
import { createSky, describe, loadCities } from '../sky/index.js';
import { makeT } from './strings.js';
import { cityFor, cityMemo, rememberedCity } from './city.js';
import {
  placeOf, skyOptions, settingsFollower, logLine, menuLabels, createReporter, createUsageReporter,
} from './wallpaper-model.js';
import { sendSnapshot, sendChanges, sendWaiting, sendCrash } from './usage.js';

// The daily snapshot waits a minute from here.
const startedAt = Date.now();
const place = placeOf(globalThis.__LUMEIRA_PLACE__);
const canvas = document.getElementById('sky');
const ignore = () => {};

/** The device's IANA zone as the webview reports it; the city finder copes with none. */
function deviceZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

// The city this page drew last, kept in the page's storage (see cityMemo).
const CITY_MEMO_KEY = 'wallpaper.city';

function readCityMemo() {
  try {
    return JSON.parse(localStorage.getItem(CITY_MEMO_KEY));
  } catch {
    return null;
  }
}

function keepCityMemo(memo) {
  try {
    localStorage.setItem(CITY_MEMO_KEY, JSON.stringify(memo));
  } catch {
    // Storage full or turned off: the next start reads the catalogue again.
  }
}

async function open() {
  // The facts and the label faces load together. The city list is read only when the city
  // drawn last does not answer for this build, saved city and zone: then it loads alongside
  // the facts when nothing is remembered, and without a city list there is nothing to draw
  // and the night background stays.
  const fonts = loadFonts();
  const memo = readCityMemo();
  let catalogue = null;
  const cities = () => (catalogue ??= loadCities());
  if (memo === null) cities().catch(ignore);
  const { config, settings: first } = await start();
  const language = config.language;
  const t = makeT(language);
  let settings = first;

  const zone = deviceZone();
  const find = async (cityId) => {
    const found = cityFor(await cities(), cityId, zone);
    if (found) keepCityMemo(cityMemo(config.version, cityId, zone, found));
    return found;
  };
  let city = rememberedCity(memo, config.version, settings.cityId, zone) ?? await find(settings.cityId);

  await fonts;

  const options = () => skyOptions(settings, city, language, prayerSettings(settings, city));
  const reporter = place.primary
    ? createReporter({ invoke, t, showPrayerTimes: () => settings.showPrayerTimes === true })
    : null;
  const usage = place.primary
    ? createUsageReporter({
      usage: { sendSnapshot, sendChanges, sendWaiting },
      save: setSettings,
      startedAt,
      online: () => navigator.onLine !== false,
    })
    : null;
  const sky = createSky(canvas, {
    ...options(),
    ...(place.safeArea ? { safeArea: place.safeArea } : {}),
    onDraw(frame, words) {
      canvas.setAttribute('aria-label', describe(frame, words));
      reporter?.report(frame, words);
      usage?.minute(frame.moment, config, settings, city);
    },
  });

  // A landmark whose art cannot be read leaves the desert drawn; the page goes on.
  let failure = null;
  await sky.start().catch((error) => {
    failure = error;
  });
  if (sky.frame()) log(logLine(place.index, city, language, canvas));
  if (failure) log(`sky ${place.index}: ${failure.message ?? failure}`);

  listen('lumeira://pause', () => sky.stop());
  listen('lumeira://resume', () => sky.start().catch(ignore));
  invoke('sky_ready').catch(ignore);

  // Settings events are followed one after the other, in the order they came.
  onSettings(settingsFollower(() => settings, async (next, cityChanged) => {
    settings = next;
    if (cityChanged) {
      try {
        city = await find(settings.cityId);
      } catch (error) {
        catalogue = null;  // read again at the next change
        log(`sky ${place.index}: the city list: ${error?.message ?? error}`);
      }
    }
    // Sent again after every change, so the native side's list is never stale.
    reporter?.forgetPrayers();
    await sky.update(options()).catch(ignore);
    // Reported on their own, so that a slow service never holds up the next event.
    usage?.follow(() => settings);
  }));

  if (place.primary) {
    invoke('set_labels', { labels: menuLabels(t) }).catch(ignore);
    // A first start saves the baseline without reporting anything.
    usage.start(settings);
    invoke('take_crash')
      .then((crash) => (crash ? sendCrash(config, settings, crash) : false))
      .catch(ignore);
  }
}

open().catch((error) => {
  // A page that cannot open keeps its night background; the log says why.
  log(`sky ${place.index} not drawn: ${error?.message ?? error}`);
});
