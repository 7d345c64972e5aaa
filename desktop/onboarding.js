// The welcome window: the city (suggested from the device's zone, searched, or found from
// the position), the sky alone or with prayer times, opening at log-in and usage reports.
// Nothing is saved before Continue, which saves everything in one patch and opens the flyout.

import { invoke, start, setSettings, setTitle, log } from './bridge.js';
import { loadCities } from '../sky/index.js';
import { makeT } from './strings.js';
import { cityFor, cityLabel, searchCities, nearestCity } from './city.js';
import { positionOf } from './settings-model.js';
import { sendOnboardingFinished } from './usage.js';

const $ = (id) => document.getElementById(id);
const ignore = () => {};

/** The device's IANA zone as the webview reports it; the city finder copes with none. */
function deviceZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

/**
 * What Continue saves: the city, the sky with or without prayer times and their marks,
 * sharing, and that the welcome is done.
 * @param {{ id: number }} city
 * @param {boolean} prayerTimes
 * @param {boolean} share
 */
function welcomePatch(city, prayerTimes, share) {
  return {
    cityId: city.id,
    showPrayerTimes: prayerTimes,
    markers: prayerTimes ? 'prayerTimes' : 'sunriseAndSunset',
    shareUsage: share,
    onboarded: true,
  };
}

async function open() {
  const { config, settings: saved } = await start();
  const language = config.language;
  const t = makeT(language);
  setTitle(t('Lumeira'));
  const cities = await loadCities();
  const zone = deviceZone();

  for (const element of document.querySelectorAll('[data-t]')) element.textContent = t(element.dataset.t);
  const field = $('city-search');
  const results = $('results');
  const status = $('location-status');
  const continueButton = $('continue');
  field.placeholder = t('Search for a city');
  $('share').checked = saved.shareUsage !== false;

  const noCitySaved = saved.cityId === null || saved.cityId === undefined || saved.cityId === '';
  let city = cityFor(cities, saved.cityId, zone);
  let why = noCitySaved ? t('win.suggested') : '';
  let found = [];

  function showCity() {
    $('chosen-city').textContent = city ? cityLabel(city, language) : '';
    $('why').textContent = why;
  }

  function choose(next) {
    city = next;
    why = '';
    showCity();
    field.value = '';
    showResults();
    continueButton.focus();
  }

  function showResults() {
    found = searchCities(cities, field.value);
    const items = found.map((c, i) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.id = `result-${i}`;
      button.textContent = cityLabel(c, language);
      button.addEventListener('click', () => choose(c));
      button.addEventListener('keydown', (event) => {
        const step = event.key === 'ArrowDown' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
        if (step === 0) return;
        event.preventDefault();
        (i + step < 0 ? field : $(`result-${Math.min(found.length - 1, i + step)}`))?.focus();
      });
      item.append(button);
      return item;
    });
    if (found.length === 0 && field.value.trim() !== '') {
      const empty = document.createElement('li');
      empty.className = 'empty';
      empty.textContent = t('No city with that name');
      items.push(empty);
    }
    results.replaceChildren(...items);
    results.hidden = items.length === 0;
  }

  field.addEventListener('input', showResults);
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && found.length > 0) {
      event.preventDefault();
      choose(found[0]);
    } else if (event.key === 'ArrowDown' && found.length > 0) {
      event.preventDefault();
      $('result-0')?.focus();
    }
  });

  let locating = false;
  $('use-location').addEventListener('click', async () => {
    if (locating) return;
    locating = true;
    status.textContent = t('Finding your location…');
    try {
      const position = positionOf(await invoke('locate'));
      if (!position) throw new Error('no position');
      const nearest = nearestCity(cities, position.latitude, position.longitude);
      if (nearest) {
        city = nearest;
        why = '';
        showCity();
      }
      status.textContent = '';
    } catch (error) {
      status.textContent = String(error?.message ?? error).includes('denied')
        ? t("Lumeira isn't allowed to use your location. Open System Settings…")
        : t("Couldn't find your location. Choose a city from the list.");
    } finally {
      locating = false;
    }
  });

  continueButton.addEventListener('click', async () => {
    if (!city) return;
    continueButton.disabled = true;
    const prayerTimes = document.querySelector('input[name="show"]:checked')?.value !== 'sky';
    let record;
    try {
      record = await setSettings(welcomePatch(city, prayerTimes, $('share').checked));
    } catch (error) {
      // Nothing was saved: the choices stay on the page for another try.
      log(`welcome not saved: ${error?.message ?? error}`);
      continueButton.disabled = false;
      return;
    }
    await invoke('startup_set', { on: $('startup').checked }).catch(ignore);
    await sendOnboardingFinished(config, record, city).catch(ignore);
    await invoke('finish_welcome').catch(ignore);
  });

  showCity();
  $('welcome').hidden = false;
  field.focus();
}

open().catch((error) => log(`welcome not drawn: ${error?.message ?? error}`));
