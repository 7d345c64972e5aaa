// The Settings window: General, Sky, Prayer times and About. Every control saves its change
// at once; the native side saves it and tells every window, and this page redraws from the
// record it hears back. The page is redrawn whole after every change of its state, keeping
// the keyboard focus on the element it was on.

import { invoke, listen, start, setSettings, onSettings, setTitle, log } from './bridge.js';
import { loadCities } from '../sky/index.js';
import { makeT } from './strings.js';
import { CREDIT_LICENCES } from './catalogue.js';
import { cityFor, cityLabel, searchCities, nearestCity } from './city.js';
import { settingsFollower } from './wallpaper-model.js';
import {
  PAGES, PAGE_TITLES, SOUND_ACCEPT, pageFromQuery, stepPage, splitNote, hijriChoices, methodChoices,
  markerChoices, prayerTimesPatch, sceneChoices, sceneNote, adhanChoices, startupState, startupView,
  notificationsNote, soundFileCheck, versionLine, positionOf,
} from './settings-model.js';

const $ = (id) => document.getElementById(id);
const ignore = () => {};
const nav = $('nav');
const pane = $('pane');
const fileField = $('sound-file');
const testPlayer = $('sound-test');

/** How long the page's own player may take to say whether it can play a chosen file. */
const PLAYBACK_TEST_MS = 15_000;

/** The device's IANA zone as the webview reports it; the city finder copes with none. */
function deviceZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

/** An element with attributes, properties and children. */
function el(tag, props = {}, ...children) {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') element.className = value;
    else if (key === 'text') element.textContent = value;
    else if (key.startsWith('on')) element.addEventListener(key.slice(2), value);
    else if (key in element && typeof value !== 'string') element[key] = value;
    else element.setAttribute(key, value === true ? '' : value);
  }
  element.append(...children.flat().filter((c) => c !== null && c !== undefined && c !== false));
  return element;
}

const PLAY_MARK = '<svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true"><path d="M4 2.5v11l9-5.5z" fill="currentColor"/></svg>';
const STOP_MARK = '<svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true"><rect x="3" y="3" width="10" height="10" rx="1" fill="currentColor"/></svg>';

async function open() {
  const { config, settings: first } = await start();
  const language = config.language;
  const t = makeT(language);
  setTitle(t('win.settingsTitle'));
  const cities = await loadCities();
  const zone = deviceZone();

  // ---- Page state ----
  let settings = first;
  let current = pageFromQuery(location.search);
  let searching = false;
  let searchText = '';
  let locationNote = '';
  let locationDenied = false;
  let locating = false;
  let adhanNote = '';
  let startup = null;
  let notifications = null;
  let playing = false;

  const city = () => cityFor(cities, settings.cityId, zone);
  const save = (patch) => setSettings(patch).catch((error) => log(`settings not saved: ${error?.message ?? error}`));

  async function readSystemStates() {
    const [s, n] = await Promise.allSettled([invoke('startup_get'), invoke('notifications_allowed')]);
    startup = s.status === 'fulfilled' ? startupState(s.value) : null;
    notifications = n.status === 'fulfilled' && typeof n.value === 'boolean' ? n.value : null;
  }

  // ---- Building blocks ----

  /** A row of a group: its title and optional secondary line at the start, its control at the end. */
  function row(id, title, secondary, control) {
    return el('div', { class: 'group-row' },
      el('div', { class: 'row-text' },
        el('span', { class: 'row-title', id: `${id}-title`, text: title }),
        secondary ? el('span', { class: 'row-secondary', id: `${id}-secondary`, text: secondary }) : null),
      el('div', { class: 'row-control' }, control));
  }

  function switchRow(id, title, secondary, on, change, disabled = false) {
    const button = el('button', {
      type: 'button', role: 'switch', id, 'aria-checked': on ? 'true' : 'false',
      'aria-labelledby': `${id}-title`, 'aria-describedby': secondary ? `${id}-secondary` : null,
      disabled, onclick: () => change(!on),
    });
    return row(id, title, secondary, button);
  }

  function select(id, choices, value, change, groups = []) {
    const option = (c) => el('option', { value: String(c.value), text: c.label, selected: String(c.value) === String(value) });
    const element = el('select', { id, 'aria-labelledby': `${id}-title` },
      choices.map(option),
      groups.map((g) => el('optgroup', { label: g.label }, g.choices.map(option))));
    element.value = String(value);
    element.addEventListener('change', () => change(element.value, element));
    return element;
  }

  /** A note, with its last sentence as a link when it has an action. */
  function note(id, text, { action, warning = false, alert = false } = {}) {
    const { plain, link } = splitNote(text);
    const paragraph = el('p', { id, class: warning ? 'note warning' : 'note', role: alert ? 'alert' : null });
    if (!action || link === null) {
      paragraph.textContent = text;
      return paragraph;
    }
    paragraph.append(plain, el('button', { type: 'button', class: 'link', id: `${id}-link`, text: link, onclick: action }));
    return paragraph;
  }

  const openSystem = (page) => () => invoke('open_windows_settings', { page }).catch(ignore);

  // ---- General ----

  function chooseCity(chosen) {
    searching = false;
    searchText = '';
    locationNote = '';
    locationDenied = false;
    save({ cityId: chosen.id });
    render('change-city');
  }

  async function useLocation() {
    if (locating) return;
    locating = true;
    locationDenied = false;
    locationNote = t('Finding your location…');
    render();
    try {
      const position = positionOf(await invoke('locate'));
      const nearest = position ? nearestCity(cities, position.latitude, position.longitude) : undefined;
      if (!nearest) throw new Error('no position');
      locating = false;
      chooseCity(nearest);
    } catch (error) {
      locating = false;
      locationDenied = String(error?.message ?? error).includes('denied');
      locationNote = locationDenied
        ? t("Lumeira isn't allowed to use your location. Open System Settings…")
        : t("Couldn't find your location. Choose a city from the list.");
      render();
    }
  }

  function searchRow() {
    const found = searchCities(cities, searchText);
    const field = el('input', {
      id: 'city-search', type: 'search', value: searchText, placeholder: t('Search for a city'),
      'aria-label': t('Search for a city'), autocomplete: 'off', spellcheck: 'false', 'aria-controls': 'results',
    });
    field.addEventListener('input', () => {
      searchText = field.value;
      render();
    });
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && found.length > 0) {
        event.preventDefault();
        chooseCity(found[0]);
      } else if (event.key === 'ArrowDown' && found.length > 0) {
        event.preventDefault();
        $('result-0')?.focus();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        searching = false;
        searchText = '';
        render('change-city');
      }
    });
    const results = el('ul', { id: 'results', class: 'results' },
      found.map((c, i) => el('li', {}, el('button', {
        type: 'button', id: `result-${i}`, text: cityLabel(c, language), onclick: () => chooseCity(c),
        onkeydown: (event) => {
          const step = event.key === 'ArrowDown' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
          if (step === 0) return;
          event.preventDefault();
          (i + step < 0 ? field : $(`result-${Math.min(found.length - 1, i + step)}`))?.focus();
        },
      }))),
      found.length === 0 && searchText.trim() !== '' ? el('li', { class: 'empty', text: t('No city with that name') }) : null);
    return el('div', { class: 'group-row search-row' },
      field,
      results,
      el('button', { type: 'button', class: 'link', id: 'use-location', text: t('Use my current location'), disabled: locating, onclick: useLocation }),
      locationNote
        ? note('location-note', locationNote, { action: locationDenied ? openSystem('location') : null, warning: locationDenied, alert: true })
        : null);
  }

  function generalPage() {
    const shown = city();
    const change = el('button', {
      type: 'button', id: 'change-city', text: t('Change…'), 'aria-expanded': searching ? 'true' : 'false',
      onclick: () => {
        searching = !searching;
        searchText = '';
        locationNote = '';
        render(searching ? 'city-search' : 'change-city');
      },
    });
    const view = startupView(startup);
    return [
      el('h2', { text: t('Location') }),
      el('div', { class: 'group' },
        row('city', t('City'), shown ? cityLabel(shown, language) : '', change),
        searching ? searchRow() : null),
      el('h2', { text: t('App') }),
      el('div', { class: 'group' },
        row('language', t('Language'), null, select('language', [
          { value: 'system', label: t('Same as Windows') },
          { value: 'ar', label: 'العربية' },
          { value: 'en', label: 'English' },
        ], settings.language ?? 'system', (value) => save({ language: value }))),
        switchRow('startup', t('Open Lumeira when I log in'), view.unknown ? t('win.noIdentity') : null, view.on,
          async (on) => {
            try {
              startup = startupState(await invoke('startup_set', { on }));
            } catch {
              // The switch stays as it was.
            }
            render();
          }, view.disabled)),
      view.blockedByUser ? note('startup-note', t('win.startupBlocked'), { action: openSystem('startup') }) : null,
      el('h2', { text: t('Privacy') }),
      el('div', { class: 'group' },
        switchRow('share-usage', t('Share anonymous usage and crash reports'),
          t('Helps us see which cities and scenes are used most and fix crashes. Your exact location and anything that identifies you are never sent.'),
          settings.shareUsage === true, (on) => save({ shareUsage: on }))),
    ];
  }

  // ---- Sky ----

  function skyPage() {
    const scenes = sceneChoices(t);
    const marks = markerChoices(t, settings);
    const shown = settings.showPrayerTimes === true;
    return [
      el('h2', { text: t('Wallpaper') }),
      el('div', { class: 'group' },
        switchRow('shows-wallpaper', t('Show the sky as the wallpaper'), t('When off, your own wallpaper stays and alerts keep working'),
          settings.showsWallpaper !== false, (on) => save({ showsWallpaper: on })),
        switchRow('pause-on-battery', t('Pause the sky on battery'), t('Your own wallpaper shows until you plug in'),
          settings.pauseOnBattery === true, (on) => save({ pauseOnBattery: on }))),
      el('h2', { text: t('Scene') }),
      el('div', { class: 'group' },
        row('scene', t('Scene'), sceneNote(t, settings, city()),
          select('scene', scenes.plain, settings.scene || 'automatic', (value) => save({ scene: value }), scenes.groups))),
      el('h2', { text: t('On the sky') }),
      el('div', { class: 'group' },
        row('markers', t('Marks'), null, select('markers', marks.choices, marks.shown, (value) => save({ markers: value }))),
        switchRow('shows-all-times', t('Show all times'),
          shown ? t('When off, only the next prayer shows its time') : t('When off, only the next one shows its time'),
          settings.showsAllTimes === true, (on) => save({ showsAllTimes: on }))),
    ];
  }

  // ---- Prayer times ----

  async function chooseSoundFile() {
    const file = fileField.files?.[0];
    fileField.value = '';
    if (!file) return;
    adhanNote = '';
    const check = soundFileCheck(file);
    if (check === 'tooLarge') {
      adhanNote = t('win.fileTooBig');
    } else if (check === 'test' && !(await playable(file))) {
      adhanNote = t("This file can't be played. Choose another sound file.");
    } else {
      try {
        const record = await invoke('adhan_save_file', file, { headers: { 'x-file-name': encodeURIComponent(file.name) } });
        if (record && typeof record === 'object') settings = record;
      } catch (error) {
        log(`adhan file refused: ${error?.message ?? error}`);
        adhanNote = t("This file can't be played. Choose another sound file.");
      }
    }
    render('adhan');
  }

  /** Whether the page's own player says it can play a file; its address is released after. */
  function playable(file) {
    const address = URL.createObjectURL(file);
    return new Promise((resolve) => {
      let timer = 0;
      const done = (ok) => {
        clearTimeout(timer);
        testPlayer.removeEventListener('canplay', yes);
        testPlayer.removeEventListener('error', no);
        testPlayer.removeAttribute('src');
        testPlayer.load();
        URL.revokeObjectURL(address);
        resolve(ok);
      };
      const yes = () => done(true);
      const no = () => done(false);
      timer = setTimeout(no, PLAYBACK_TEST_MS);
      testPlayer.addEventListener('canplay', yes);
      testPlayer.addEventListener('error', no);
      testPlayer.src = address;
      testPlayer.load();
    });
  }

  function playButton() {
    const off = (settings.adhan ?? 'madinah') === 'off';
    const button = el('button', {
      type: 'button', id: 'play', class: 'play', disabled: off,
      'aria-label': playing ? t('Stop adhan') : t('Play the chosen adhan'),
      title: playing ? t('Stop adhan') : t('Play the chosen adhan'),
      onclick: () => invoke(playing ? 'adhan_stop' : 'adhan_play').catch(ignore),
    });
    button.innerHTML = playing ? STOP_MARK : PLAY_MARK;
    return button;
  }

  function prayerPage() {
    const shown = settings.showPrayerTimes === true;
    const parts = [
      el('div', { class: 'group' },
        switchRow('show-prayer-times', t('Show prayer times'), t("The marks on the sky, today's times, notifications and the adhan"),
          shown, (on) => save(prayerTimesPatch(on)))),
    ];
    if (!shown) {
      parts.push(note('off-note', t("Lumeira shows the sun's path, sunrise and sunset. Your method and adhan choices are kept for when you switch this back on.")));
      return parts;
    }
    const adhan = settings.adhan ?? 'madinah';
    const notes = notificationsNote(notifications, settings);
    parts.push(
      el('h2', { text: t('Calculation') }),
      el('div', { class: 'group' },
        row('method', t('Calculation method'), null,
          select('method', methodChoices(t, city()), settings.method || 'automatic', (value) => save({ method: value }))),
        row('asr-school', t('Asr method'), null, select('asr-school', [
          { value: 'standard', label: t("Standard (Shafi'i, Maliki, Hanbali)") },
          { value: 'hanafi', label: t('Hanafi') },
        ], settings.asrSchool === 'hanafi' ? 'hanafi' : 'standard', (value) => save({ asrSchool: value }))),
        row('hijri', t('Hijri date adjustment'), null,
          select('hijri', hijriChoices(t, language), settings.hijriAdjustmentDays ?? 0,
            (value) => save({ hijriAdjustmentDays: Number(value) })))),
      el('h2', { text: t('Alerts') }),
      el('div', { class: 'group' },
        switchRow('notifications-on', t('Notify me when each prayer begins'), null, settings.notificationsOn === true,
          (on) => save({ notificationsOn: on }), notifications === null),
        row('adhan', t('Adhan'), null, [
          select('adhan', adhanChoices(t, settings), adhan, (value, element) => {
            if (value === 'choose') {
              element.value = adhan;
              fileField.click();
              return;
            }
            adhanNote = '';
            save({ adhan: value });
          }),
          playButton(),
        ])),
      notes === 'unknown' ? note('notifications-note', t('win.noIdentity')) : null,
      notes === 'blocked'
        ? note('notifications-note', t('Notifications are off in System Settings. Open Settings…'), { action: openSystem('notifications'), warning: true })
        : null,
      adhanNote ? note('adhan-note', adhanNote, { warning: true, alert: true }) : null,
      note('stop-hint', t('win.stopHint')),
      el('button', {
        type: 'button', class: 'link', id: 'report', text: t('Is a time wrong? Report it…'),
        onclick: () => invoke('open_window', { kind: 'report' }).catch(ignore),
      }),
    );
    return parts;
  }

  // ---- About ----

  function credit(id, name, licence) {
    return el('div', { class: 'group-row credit-row', id },
      el('div', { class: 'row-text' },
        el('span', { class: 'row-title', text: name }),
        licence ? el('span', { class: 'row-secondary', text: licence }) : null));
  }

  function aboutPage() {
    return [
      el('div', { class: 'about-head' },
        el('img', { src: '../icons/app.svg', width: 64, height: 64, alt: '' }),
        el('div', {},
          el('div', { class: 'about-name', text: t('Lumeira') }),
          el('div', { class: 'secondary', id: 'version', text: versionLine(t, config, language) }))),
      el('button', {
        type: 'button', class: 'action', id: 'feedback', text: t('Send feedback…'),
        onclick: () => invoke('open_window', { kind: 'feedback' }).catch(ignore),
      }),
      el('h2', { text: t('Privacy') }),
      note('privacy', t('The sky and the prayer times are worked out on your PC from the city\'s position. No account. Only anonymous usage and crash reports are sent, and you can turn them off in Settings.')),
      note('usage-what', t('win.usageWhat')),
      el('h2', { text: t('Acknowledgements') }),
      note('thanks', t('Lumeira is built with this data, code and these recordings. Thank you to the people who made them.')),
      el('div', { class: 'group', id: 'credits' },
        credit('credit-stars', t('Stars: Yale Bright Star Catalogue'), t('5th edition, free to use')),
        credit('credit-cities', t('Cities: GeoNames'), t(CREDIT_LICENCES.cities)),
        credit('credit-sun', t('Sun and moon: Astronomy Engine'), t(CREDIT_LICENCES.sunAndMoon)),
        credit('credit-prayer', t('win.prayerTimesCredit'), t(CREDIT_LICENCES.prayerTimes)),
        credit('credit-adhan', t("Adhan: The Prophet's Mosque, Madinah"), t(CREDIT_LICENCES.adhanRecording)),
        credit('credit-app', t('win.appCredit'), t('win.appLicence')),
        credit('credit-fonts', t('win.fontsCredit'), t('win.fontsLicence')),
        credit('credit-usage', t('win.usageService'), null)),
    ];
  }

  const BUILDERS = { general: generalPage, sky: skyPage, prayer: prayerPage, about: aboutPage };

  // ---- Drawing ----

  function showPage(page) {
    current = page;
    searching = false;
    searchText = '';
    render(`nav-${page}`);
  }

  /**
   * Rebuilds the side list and the page. The focus goes to `focusId` when given, else back
   * to the element that had it, with a text field's caret where it was.
   */
  function render(focusId) {
    const active = document.activeElement;
    const keep = focusId ?? (active && active !== document.body ? active.id : '');
    const caret = !focusId && active?.tagName === 'INPUT' ? [active.selectionStart, active.selectionEnd] : null;

    nav.setAttribute('aria-label', t('win.settingsTitle'));
    nav.replaceChildren(...PAGES.map((page) => el('button', {
      type: 'button', id: `nav-${page}`, text: t(PAGE_TITLES[page]),
      'aria-current': page === current ? 'page' : null, onclick: () => showPage(page),
    })));
    pane.replaceChildren(el('h1', { id: 'page-title', text: t(PAGE_TITLES[current]) }), ...BUILDERS[current]().flat().filter(Boolean));
    pane.setAttribute('aria-labelledby', 'page-title');

    const again = keep ? $(keep) : null;
    if (again) {
      again.focus({ preventScroll: !focusId });
      if (caret && again.tagName === 'INPUT') again.setSelectionRange(caret[0], caret[1]);
    }
  }

  // ---- Opening ----

  const [playingAnswer] = await Promise.allSettled([invoke('adhan_playing'), readSystemStates()]);
  playing = playingAnswer.status === 'fulfilled' && playingAnswer.value === true;
  render();

  fileField.accept = SOUND_ACCEPT;
  fileField.addEventListener('change', () => chooseSoundFile().catch(ignore));

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || !event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    showPage(stepPage(current, event.shiftKey ? -1 : 1));
  });

  onSettings(settingsFollower(() => settings, (next) => {
    settings = next;
    render();
  }));
  // Asked for at a page while the window is open (from the welcome window or the flyout).
  listen('lumeira://settings-page', (page) => {
    if (PAGES.includes(page)) showPage(page);
  });
  listen('lumeira://adhan', (now) => {
    playing = now === true;
    if (current === 'prayer') render();
  });
  // Changes made in the system's own settings show when the user comes back.
  window.addEventListener('focus', async () => {
    await readSystemStates();
    render();
  });
}

open().catch((error) => log(`settings not drawn: ${error?.message ?? error}`));
