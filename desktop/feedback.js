// Feedback, and with `?report` the wrong-time report: a message, an optional e-mail, and in
// report mode the times Lumeira shows today for the user's city and method. The message is
// sent whether usage reports are on or not; one that cannot go now waits and goes later.

import { start, setTitle, log, prayerSettings } from './bridge.js';
import { loadCities, makeWords } from '../sky/index.js';
import { prayerStatus, PRAYERS } from '../sky/core/prayer.js';
import { makeT, METHOD_NAMES } from './strings.js';
import { cityFor, cityLabel } from './city.js';
import { sendFeedback, sendTimeReport } from './usage.js';

const $ = (id) => document.getElementById(id);

/** The device's IANA zone as the webview reports it; the city finder copes with none. */
function deviceZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

/** Today's times for the city and method, or null where they cannot be worked out. */
function todayTimes(city, prayer, moment) {
  try {
    return prayerStatus(moment, city.location, city.timeZone, prayer).todayTimes ?? null;
  } catch {
    return null;
  }
}

async function open() {
  const { config, settings } = await start();
  const language = config.language;
  const t = makeT(language);
  const report = new URLSearchParams(location.search).has('report');

  const title = report ? t('Is a time wrong? Report it…').replace(/…$/, '') : t('Send feedback');
  setTitle(title);
  $('heading').textContent = title;
  $('message-label').textContent = report
    ? t('What are the right times, and from which timetable?')
    : t('What would you like to tell us?');
  $('message').placeholder = report
    ? t('For example: Fajr 5:03 in the Ministry of Awqaf timetable')
    : t('An idea, a problem, a city or landmark you would like to see…');
  $('email-label').textContent = t('Your email (optional, so we can reply)');
  $('sent-with').textContent = report
    ? t('Sent with your message: the city, the calculation method, the times shown, and the app version.')
    : t('Sent with your message: the app version and Windows version.');
  $('send').textContent = t('Send');

  // The report's state is worked out once: the times of the moment the form opened.
  let city = null;
  let prayer = null;
  let times = null;
  if (report) {
    const cities = await loadCities();
    city = cityFor(cities, settings.cityId, deviceZone());
    prayer = prayerSettings(settings, city);
    times = city ? todayTimes(city, prayer, Date.now()) : null;
    $('shown-heading').textContent = t('Times Lumeira shows');
    const method = METHOD_NAMES[prayer.method] ? t(METHOD_NAMES[prayer.method]) : prayer.method;
    $('shown-line').textContent = [
      city ? cityLabel(city, language) : '', method, prayer.asrSchool === 'hanafi' ? t('Asr: Hanafi') : t('Asr: standard'),
    ].filter(Boolean).join(t('listSeparator'));
    if (times && city) {
      const words = makeWords(language, city.timeZone);
      const approximate = times.approximate ?? new Set();
      $('times').replaceChildren(...PRAYERS.filter((name) => Number.isFinite(times[name])).map((name) => {
        const cell = document.createElement('div');
        const term = document.createElement('dt');
        term.textContent = words.name(name);
        const value = document.createElement('dd');
        value.textContent = words.clockTime(times[name], approximate.has(name));
        cell.append(term, value);
        return cell;
      }));
    }
    $('shown').hidden = false;
  }

  const message = $('message');
  const email = $('email');
  const send = $('send');
  const result = $('result');
  message.addEventListener('input', () => {
    send.disabled = message.value.trim() === '';
    result.textContent = '';
    result.classList.remove('failed');
  });

  $('form').addEventListener('submit', async (event) => {
    event.preventDefault();
    if (message.value.trim() === '' || send.disabled) return;
    send.disabled = true;
    const text = message.value;
    const address = email.value;
    let sent = false;
    try {
      sent = report
        ? await sendTimeReport(config, settings, { city, prayer, times, text, email: address })
        : await sendFeedback(config, settings, { text, email: address });
    } catch (error) {
      log(`message not sent: ${error?.message ?? error}`);
    }
    result.textContent = sent
      ? t('Thank you, your message was sent.')
      : t("Couldn't send right now. It will be sent when you're back online.");
    result.classList.toggle('failed', !sent);
    message.value = '';
    email.value = '';
    message.focus();
  });

  $('form').hidden = false;
  message.focus();
}

open().catch((error) => log(`feedback not drawn: ${error?.message ?? error}`));
