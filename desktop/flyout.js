// The flyout above the tray icon: a strip of the live sky that can preview the whole day,
// the next or current prayer with the time left, today's times, the moon, and "Mute for
// today" (with prayer times off, the sun's day and no mute). Every picture of the strip,
// live or previewed, rebuilds the whole panel from today's model; the panel then asks the
// native side to fit the window to its height.

import {
  invoke, listen, start, setSettings, onSettings, setTitle, log, prayerSettings, loadFonts,
} from './bridge.js';
import { createSky, describe, loadCities } from '../sky/index.js';
import { makeT, METHOD_NAMES, digits } from './strings.js';
import { cityFor } from './city.js';
import { skyOptions, settingsFollower, muteEndMs } from './wallpaper-model.js';
import { todayModel, muteView, dayMinute, previewMoment } from './today.js';
import { newerVersion, RECHECK_MS } from './update.js';

const $ = (id) => document.getElementById(id);
const ignore = () => {};

const panel = $('panel');
const canvas = $('sky');
const adhanBar = $('adhan-bar');
const updateBar = $('update-bar');
const previewButton = $('preview');
const scrubber = $('scrubber');
const slider = $('slider');
const scrubTime = $('scrub-time');
const gear = $('gear');
const menu = $('menu');
const gearHolder = gear.parentElement;
const muteButton = $('mute');
const mutedRow = $('muted');
const undoButton = $('undo');

const menuItems = () => [...menu.querySelectorAll('[role="menuitem"]')];

/** The device's IANA zone as the webview reports it; the city finder copes with none. */
function deviceZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

function setText(id, text) {
  const element = $(id);
  element.textContent = text ?? '';
  element.hidden = text === null || text === undefined || text === '';
}

/** One line of today's list: a name and a time, stressed or past. */
function rowElement(row) {
  const item = document.createElement('li');
  item.dataset.id = row.id;
  if (row.isStressed) {
    item.className = 'stressed';
    item.setAttribute('aria-current', 'true');
  } else if (row.isPast) {
    item.className = 'past';
  }
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = row.name;
  const time = document.createElement('span');
  time.className = 'time';
  time.textContent = row.time;
  item.append(name, time);
  return item;
}

// Fitting: the window follows the panel's height, told only when the whole pixel changes.
let lastHeight = null;
function fit() {
  const height = Math.ceil(panel.getBoundingClientRect().height);
  if (height === lastHeight || !(height > 0)) return;
  lastHeight = height;
  invoke('flyout_fit', { height }).catch(ignore);
}

async function open() {
  const { config, settings: first } = await start();
  const language = config.language;
  const t = makeT(language);
  let settings = first;

  // Without the city list there is nothing to show: the night background stays.
  const cities = await loadCities();
  const zone = deviceZone();
  let city = cityFor(cities, settings.cityId, zone);
  await loadFonts();

  for (const element of document.querySelectorAll('[data-t]')) element.textContent = t(element.dataset.t);
  for (const element of document.querySelectorAll('[data-t-label]')) {
    element.setAttribute('aria-label', t(element.dataset.tLabel));
  }
  setTitle(t('Lumeira'));

  // The moment the strip shows while previewing; null for the live time.
  let previewing = null;

  const options = () => ({
    ...skyOptions(settings, city, language, prayerSettings(settings, city)),
    showsAllTimes: false,
    compact: true,
  });

  function render(frame, words) {
    const shown = settings.showPrayerTimes === true;
    const prayer = prayerSettings(settings, city);
    const methodKey = METHOD_NAMES[prayer.method];
    const model = todayModel(frame, words, t, language, shown, prayer, methodKey ? t(methodKey) : '');

    canvas.setAttribute('aria-label', describe(frame, words));
    setText('caption', model.caption);
    setText('title', model.title);
    setText('countdown', model.countdown);
    setText('place', model.place);
    setText('note', model.note);
    setText('approximate', model.approximateNote);
    setText('method', model.method);
    $('rows').replaceChildren(...model.rows.map(rowElement));

    $('moon').hidden = model.moon === null;
    $('moon-title').textContent = model.moon?.title ?? '';
    $('moon-times').textContent = model.moon?.times ?? '';

    // Muting hides the button under the keyboard's focus: the focus moves to its
    // counterpart, so the keyboard is never left on nothing.
    const focused = document.activeElement;
    const mute = muteView(settings, shown, Date.now());
    $('mute-area').hidden = !mute.area;
    muteButton.hidden = !mute.button;
    mutedRow.hidden = !mute.muted;
    if (focused === muteButton && muteButton.hidden && !mutedRow.hidden) undoButton.focus();
    if (focused === undoButton && mutedRow.hidden && !muteButton.hidden) muteButton.focus();

    if (previewing !== null) scrubTime.textContent = words.clockTime(previewing);
    fit();
  }

  const sky = createSky(canvas, { ...options(), onDraw: render });
  await sky.start().catch((error) => log(`flyout sky: ${error?.message ?? error}`));

  // ---- Preview the day ----

  function openPreview() {
    const now = Date.now();
    slider.value = String(dayMinute(now, city.timeZone));
    previewing = now;
    previewButton.setAttribute('aria-expanded', 'true');
    scrubber.hidden = false;
    sky.setMoment(now);
    slider.setAttribute('aria-valuetext', scrubTime.textContent);
    fit();
  }

  function closePreview() {
    previewing = null;
    previewButton.setAttribute('aria-expanded', 'false');
    scrubber.hidden = true;
    slider.removeAttribute('aria-valuetext');
    sky.setMoment(null);
    fit();
  }

  previewButton.addEventListener('click', () => (previewing === null ? openPreview() : closePreview()));
  $('scrub-now').addEventListener('click', () => {
    closePreview();
    previewButton.focus();
  });
  slider.addEventListener('input', () => {
    previewing = previewMoment(Date.now(), city.timeZone, Number(slider.value));
    sky.setMoment(previewing);
  });
  // Read out once the slider is let go, not at every minute it passes.
  slider.addEventListener('change', () => slider.setAttribute('aria-valuetext', scrubTime.textContent));

  // ---- The gear menu ----

  function openMenu() {
    menu.hidden = false;
    gear.setAttribute('aria-expanded', 'true');
    menuItems()[0].focus();
  }

  function closeMenu(returnFocus) {
    if (menu.hidden) return;
    menu.hidden = true;
    gear.setAttribute('aria-expanded', 'false');
    if (returnFocus) gear.focus();
  }

  gear.addEventListener('click', () => (menu.hidden ? openMenu() : closeMenu(false)));
  menu.addEventListener('click', (event) => {
    const item = event.target.closest('[role="menuitem"]');
    if (!item) return;
    closeMenu(true);
    if (item.dataset.action === 'quit') invoke('quit_app').catch(ignore);
    else invoke('open_window', { kind: item.dataset.action }).catch(ignore);
  });
  document.addEventListener('pointerdown', (event) => {
    if (!gearHolder.contains(event.target)) closeMenu(false);
  });
  // Tabbing out of the menu closes it as a click outside would.
  gearHolder.addEventListener('focusout', (event) => {
    if (event.relatedTarget && !gearHolder.contains(event.relatedTarget)) closeMenu(false);
  });

  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      if (!menu.hidden) closeMenu(true);
      else invoke('flyout_hide').catch(ignore);
      return;
    }
    if (menu.hidden || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    if (!gearHolder.contains(document.activeElement)) return;
    event.preventDefault();
    const items = menuItems();
    const at = items.indexOf(document.activeElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const from = at === -1 ? (step === 1 ? -1 : 0) : at;
    items[(from + step + items.length) % items.length].focus();
  });

  // ---- Bars and mute ----

  function showAdhan(playing) {
    adhanBar.hidden = !playing;
    fit();
  }
  $('adhan-stop').addEventListener('click', () => invoke('adhan_stop').catch(ignore));

  // A newer version of the direct copy, asked for at opening and every hour after; most
  // answers come from the day's memory without a request. The packaged copy never asks.
  function showUpdate(version) {
    updateBar.hidden = !version;
    $('update-text').textContent = version ? t('win.updateReady', digits(version, language)) : '';
    fit();
  }
  showUpdate(null);
  if (config.direct === true) {
    const checkUpdate = () => newerVersion(config, Date.now()).then(showUpdate, ignore);
    checkUpdate();
    setInterval(checkUpdate, RECHECK_MS);
  }
  $('update-get').addEventListener('click', () => invoke('open_windows_settings', { page: 'update' }).catch(ignore));

  muteButton.addEventListener('click', async () => {
    await invoke('adhan_stop').catch(ignore);
    // The saved end is what silences the alerts; the panel follows the settings event.
    await setSettings({ muteUntilMs: muteEndMs(Date.now(), city.timeZone) }).catch(ignore);
  });
  undoButton.addEventListener('click', () => setSettings({ muteUntilMs: null }).catch(ignore));

  invoke('adhan_playing').then((playing) => showAdhan(playing === true), ignore);
  listen('lumeira://adhan', (playing) => showAdhan(playing === true));

  // ---- Following the native side ----

  onSettings(settingsFollower(() => settings, async (next, cityChanged) => {
    settings = next;
    if (cityChanged) city = cityFor(cities, settings.cityId, zone);
    await sky.update(options()).catch(ignore);
  }));

  listen('lumeira://flyout-shown', () => {
    closeMenu(false);
    if (previewing !== null) closePreview();
    else sky.draw();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') fit();
  });
  new ResizeObserver(fit).observe(panel);
}

open().catch((error) => {
  // A flyout that cannot open keeps its night background; the log says why.
  log(`flyout not drawn: ${error?.message ?? error}`);
});
