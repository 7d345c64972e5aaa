// Today's model on real frames from the engine: the headline, the rows and notes with
// prayer times on and off, at the poles' extremes, the moon line, the long time left, the
// Hijri and Gregorian dates, the preview's slider minutes and what the mute area shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { skyAt, makeWords } from '../../sky/index.js';
import { cityFromRow, unpackCatalogue } from '../../sky/core/cities.js';
import { makeT } from '../../desktop/strings.js';
import {
  todayModel, longTimeLeft, hijriText, gregorianText, moonLine, muteView, dayMinute, previewMoment,
} from '../../desktop/today.js';

const rows = unpackCatalogue(JSON.parse(readFileSync(new URL('../../sky/data/cities.json', import.meta.url), 'utf8')));
const city = (name, country) => cityFromRow(rows.find((r) => r[1].split('|')[0] === name && r[3] === country));
const cairo = city('Cairo', 'EG');
const london = city('London', 'GB');
// Tromsø (69.65° N) is below the catalogue's population floor: its GeoNames row, as stored.
const tromso = cityFromRow([3133880, 'Tromsø', 'ترومسو', 'NO', 69.6496, 18.957, 'Europe/Oslo', 64448, '']);

const MIN = 60_000;
const at = (iso) => Date.parse(iso);
const en = makeT('en');
const ar = makeT('ar');
const EGYPTIAN = { method: 'egyptian', asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: false };

/** The model for a city at a moment, as the flyout builds it (12-hour clock words). */
function model(c, moment, { shown = true, language = 'en', prayer = EGYPTIAN, method = 'Egyptian General Authority of Survey' } = {}) {
  const frame = skyAt({ city: c, moment, showPrayerTimes: shown, settings: prayer });
  const words = makeWords(language, c.timeZone, true);
  return todayModel(frame, words, makeT(language), language, shown, prayer, method);
}
const rowsOf = (m) => m.rows.map((r) => [r.id, r.time, r.isStressed ? 'stressed' : r.isPast ? 'past' : '']);

// Cairo on 2025-03-12 (Egyptian method, local UTC+2): Fajr 4:42, Sunrise 6:08, Dhuhr 12:05,
// Asr 15:29, Maghrib 18:01, Isha 19:19; tomorrow's Fajr 4:41.
test('prayer times: ten minutes into Asr, Asr is now and Maghrib is counted down', () => {
  const m = model(cairo, at('2025-03-12T13:39Z'));
  assert.deepEqual({ ...m, rows: undefined }, {
    showPrayerTimes: true,
    caption: 'Now',
    title: 'Asr',
    countdown: 'Maghrib · 2 hours 22 minutes left',
    place: 'Cairo · 12 Ramadan 1446',
    rows: undefined,
    note: null,
    approximateNote: null,
    moon: { title: 'Moon, waxing gibbous', times: 'Rises 4:28, sets 5:12', phase: 'waxingGibbous' },
    method: 'Method: Egyptian General Authority of Survey',
  });
  assert.deepEqual(rowsOf(m), [
    ['fajr', '4:42', 'past'], ['sunrise', '6:08', 'past'], ['dhuhr', '12:05', 'past'],
    ['asr', '3:29', 'stressed'], ['maghrib', '6:01', ''], ['isha', '7:19', ''],
  ]);
  assert.deepEqual(m.rows.map((r) => r.name), ['Fajr', 'Sunrise', 'Dhuhr', 'Asr', 'Maghrib', 'Isha']);
});

test("prayer times: after Isha's twenty minutes the Fajr row is tomorrow's, stressed and not past", () => {
  const m = model(cairo, at('2025-03-12T17:39Z')); // 19:39, twenty minutes after Isha
  assert.deepEqual([m.caption, m.title, m.countdown], ['Next', 'Fajr', '9 hours 2 minutes left']);
  assert.deepEqual(rowsOf(m), [
    ['fajr', '4:41', 'stressed'], ['sunrise', '6:08', 'past'], ['dhuhr', '12:05', 'past'],
    ['asr', '3:29', 'past'], ['maghrib', '6:01', 'past'], ['isha', '7:19', 'past'],
  ]);
  // A minute earlier Isha is still "now", with Fajr counted down after the separator.
  const now = model(cairo, at('2025-03-12T17:38Z'), { language: 'ar' });
  assert.deepEqual([now.caption, now.title, now.countdown], ['حان الآن', 'العشاء', 'الفجر، باقي ٩ ساعات و٣ دقائق']);
  assert.equal(now.place, 'القاهرة، ١٢ رمضان ١٤٤٦');
  assert.equal(now.method, 'طريقة الحساب: Egyptian General Authority of Survey');
});

test('prayer times: sunrise is never the headline, but its row turns past after sunrise', () => {
  const cases = [
    // [local time, title, countdown, the Sunrise row]
    ['2025-03-12T03:30Z', 'Dhuhr', '6 hours 35 minutes left', ['sunrise', '6:08', '']],
    ['2025-03-12T04:07Z', 'Dhuhr', '5 hours 58 minutes left', ['sunrise', '6:08', '']],
    ['2025-03-12T04:30Z', 'Dhuhr', '5 hours 35 minutes left', ['sunrise', '6:08', 'past']],
  ];
  for (const [iso, title, countdown, sunrise] of cases) {
    const m = model(cairo, at(iso));
    assert.deepEqual([m.caption, m.title, m.countdown, rowsOf(m)[1]], ['Next', title, countdown, sunrise], iso);
    assert.ok(m.rows.every((r) => r.id === 'dhuhr' ? r.isStressed : !r.isStressed), iso);
  }
});

test('prayer times: estimated high-latitude times carry the mark and the note', () => {
  const mwl = { ...EGYPTIAN, method: 'muslimWorldLeague' };
  const m = model(london, at('2025-06-21T12:00Z'), { prayer: mwl, method: 'Muslim World League' });
  assert.deepEqual(m.rows.filter((r) => r.isApproximate).map((r) => [r.id, r.time]), [['fajr', '≈3:40'], ['isha', '≈10:25']]);
  assert.equal(m.approximateNote, "≈ Estimated: the sky here doesn't get dark enough, so a high-latitude rule is used.");
  assert.equal(m.method, 'Method: Muslim World League');
  assert.equal(model(london, at('2025-06-21T12:00Z'), { prayer: mwl, method: '' }).method, '');
});

test('prayer times: a day without an Asr has no Asr row, and Maghrib follows Dhuhr', () => {
  // Tromsø on 2026-01-16: the library's Asr (12:41) falls after its Maghrib (12:36).
  const mwl = { ...EGYPTIAN, method: 'muslimWorldLeague' };
  const m = model(tromso, at('2026-01-16T11:00Z'), { prayer: mwl, method: 'Muslim World League' });
  assert.deepEqual(rowsOf(m), [
    ['fajr', '≈8:01', 'past'], ['sunrise', '11:13', 'past'], ['dhuhr', '11:55', 'stressed'],
    ['maghrib', '12:36', ''], ['isha', '≈3:48', ''],
  ]);
  assert.deepEqual([m.caption, m.title, m.countdown], ['Now', 'Dhuhr', 'Maghrib · 36 minutes left']);
  assert.equal(m.note, null);
});

test("the poles' extremes: no times, the sun staying up or down", () => {
  // Polar night with prayer times on: nothing to name, no rows, the note, the Hijri date.
  const night = model(tromso, at('2025-12-21T11:00Z'));
  assert.deepEqual({ ...night, moon: undefined }, {
    showPrayerTimes: true, caption: 'Next', title: '—', countdown: null, place: 'Tromsø · 1 Rajab 1447', rows: [],
    note: "Prayer times can't be calculated here today", approximateNote: null, moon: undefined,
    method: 'Method: Egyptian General Authority of Survey',
  });
  assert.equal(night.moon.times, 'No moonrise or moonset today');

  // Midnight sun with prayer times off: Noon and a 24-hour day (no civil twilight at all).
  const day = model(tromso, at('2025-06-21T11:00Z'), { shown: false });
  assert.deepEqual([day.caption, day.title, day.countdown, day.note, day.approximateNote, day.method],
    ['Next', '—', null, "The sun doesn't set here today", null, '']);
  assert.deepEqual(rowsOf(day), [['noon', '12:46', 'past'], ['dayLength', '24 h 0 min', '']]);
  assert.equal(day.place, 'Tromsø · Saturday 21 June');

  // Polar night with prayer times off: the day is 0 h 0 min long.
  const dark = model(tromso, at('2025-12-21T11:00Z'), { shown: false, language: 'ar' });
  assert.equal(dark.note, 'لا تشرق الشمس هنا اليوم');
  assert.equal(dark.title, '—');
  assert.deepEqual(dark.rows.at(-1).time, '٠ س ٠ د');
});

test("the sun's day: before sunrise, by day and after sunset", () => {
  const cases = [
    // [moment, title, countdown, rows]
    ['2025-03-12T03:00Z', 'Sunrise', '1 hour 8 minutes left', [
      ['firstLight', '5:44', ''], ['sunrise', '6:08', 'stressed'], ['noon', '12:05', ''], ['sunset', '6:01', ''],
      ['lastLight', '6:25', ''], ['dayLength', '11 h 53 min', '']]],
    ['2025-03-12T10:30Z', 'Sunset', '5 hours 31 minutes left', [
      ['firstLight', '5:44', 'past'], ['sunrise', '6:08', 'past'], ['noon', '12:05', 'past'], ['sunset', '6:01', 'stressed'],
      ['lastLight', '6:25', ''], ['dayLength', '11 h 53 min', '']]],
    // After sunset: tomorrow's sunrise, stressed; today's sunset past.
    ['2025-03-12T16:30Z', 'Sunrise', '11 hours 37 minutes left', [
      ['firstLight', '5:44', 'past'], ['sunrise', '6:07', 'stressed'], ['noon', '12:05', 'past'], ['sunset', '6:01', 'past'],
      ['lastLight', '6:25', 'past'], ['dayLength', '11 h 53 min', '']]],
  ];
  for (const [iso, title, countdown, expected] of cases) {
    const m = model(cairo, at(iso), { shown: false });
    assert.deepEqual([m.caption, m.title, m.countdown, m.note, m.method], ['Next', title, countdown, null, ''], iso);
    assert.deepEqual(rowsOf(m), expected, iso);
    assert.deepEqual(m.rows.map((r) => r.name), ['First light', 'Sunrise', 'Noon', 'Sunset', 'Last light', 'Day length']);
    assert.equal(m.place, 'Cairo · Wednesday 12 March');
  }
  // A part of a minute counts as a whole one: 30 seconds before sunrise.
  const sunrise = skyAt({ city: cairo, moment: at('2025-03-12T03:00Z') }).sunDay.sunrise;
  assert.equal(model(cairo, sunrise - 30_000, { shown: false }).countdown, '1 minute left');
});

test('the moon line: rise and set, only one of them, or neither', () => {
  const words = makeWords('en', cairo.timeZone, true);
  const wordsAr = makeWords('ar', cairo.timeZone, true);
  const day = (d) => ({ year: 2025, month: 3, day: d });
  assert.deepEqual(moonLine(cairo, day(5), words, en), { title: 'Moon, waxing crescent', times: 'Rises 9:37, no moonset today', phase: 'waxingCrescent' });
  assert.equal(moonLine(cairo, day(21), words, en).times, 'No moonrise today, sets 9:51');
  assert.deepEqual(moonLine(cairo, day(21), wordsAr, ar), { title: 'القمر، أحدب متناقص', times: 'لا يطلع اليوم، ويغرب ٩:٥١', phase: 'waningGibbous' });
  assert.equal(moonLine(cairo, day(12), wordsAr, ar).times, 'يطلع ٤:٢٨، ويغرب ٥:١٢');
  assert.equal(moonLine({ ...cairo, timeZone: 'Asia/Nowhere' }, day(12), words, en), null);
});

test('the long time left, in English and Arabic', () => {
  const cases = [
    [0, '0 minutes left', 'باقي ٠ دقيقة'],
    [1, '1 minute left', 'باقي دقيقة'],
    [2, '2 minutes left', 'باقي دقيقتان'],
    [11, '11 minutes left', 'باقي ١١ دقيقة'],
    [60, '1 hour left', 'باقي ساعة'],
    [61, '1 hour 1 minute left', 'باقي ساعة ودقيقة'],
    [88, '1 hour 28 minutes left', 'باقي ساعة و٢٨ دقيقة'],
    [120, '2 hours left', 'باقي ساعتان'],
    [1439, '23 hours 59 minutes left', 'باقي ٢٣ ساعة و٥٩ دقيقة'],
  ];
  for (const [minutes, english, arabic] of cases) {
    assert.equal(longTimeLeft(en, minutes), english, `${minutes}`);
    assert.equal(longTimeLeft(ar, minutes), arabic, `${minutes}`);
  }
});

test('Hijri and Gregorian dates in the city, with Arabic-Indic digits', () => {
  const hijri = [
    // [civil day, zone, adjustment, English, Arabic]
    [[2025, 3, 1], 'Asia/Riyadh', 0, '1 Ramadan 1446', '١ رمضان ١٤٤٦'],
    [[2025, 3, 1], 'Asia/Riyadh', -1, '29 Shaʻban 1446', '٢٩ شعبان ١٤٤٦'],
    // Umm al-Qura's Ramadan 1446 had 29 days.
    [[2025, 3, 29], 'Africa/Cairo', 0, '29 Ramadan 1446', '٢٩ رمضان ١٤٤٦'],
    [[2025, 3, 29], 'Africa/Cairo', 1, '1 Shawwal 1446', '١ شوال ١٤٤٦'],
    [[2025, 6, 26], 'America/New_York', 0, '1 Muharram 1447', '١ محرم ١٤٤٧'],
  ];
  for (const [[year, month, day], zone, adjustment, english, arabic] of hijri) {
    assert.equal(hijriText({ year, month, day }, zone, adjustment, 'en'), english, `${year}-${month}-${day} ${adjustment}`);
    assert.equal(hijriText({ year, month, day }, zone, adjustment, 'ar'), arabic, `${year}-${month}-${day} ${adjustment}`);
  }
  // The Hijri date changes at the city's midnight, not at sunset.
  assert.equal(model(cairo, at('2025-03-12T21:59Z')).place, 'Cairo · 12 Ramadan 1446');
  assert.equal(model(cairo, at('2025-03-12T22:01Z')).place, 'Cairo · 13 Ramadan 1446');

  const gregorian = [
    // 00:30 on Thursday in Cairo is still Wednesday in UTC.
    [at('2025-03-12T22:30Z'), 'Africa/Cairo', 'Thursday 13 March', 'الخميس ١٣ مارس'],
    [at('2025-03-12T22:30Z'), 'Europe/London', 'Wednesday 12 March', 'الأربعاء ١٢ مارس'],
    [at('2024-12-31T20:00Z'), 'Asia/Tokyo', 'Wednesday 1 January', 'الأربعاء ١ يناير'],
  ];
  for (const [moment, zone, english, arabic] of gregorian) {
    assert.equal(gregorianText(moment, zone, 'en'), english);
    assert.equal(gregorianText(moment, zone, 'ar'), arabic);
  }
});

test("the preview's slider runs over the minutes of the present's city day", () => {
  const zone = cairo.timeZone;
  const now = at('2025-03-12T13:39:40Z'); // 15:39:40 in Cairo
  assert.equal(dayMinute(now, zone), 15 * 60 + 40, 'to the nearest minute');
  assert.equal(previewMoment(now, zone, 0), at('2025-03-11T22:00Z'), 'midnight at the start of the day');
  assert.equal(previewMoment(now, zone, 1439), at('2025-03-12T21:59Z'), 'the last minute of the day');
  assert.equal(dayMinute(at('2025-03-11T22:00Z'), zone), 0);
  assert.equal(dayMinute(at('2025-03-12T21:59:50Z'), zone), 1439, 'kept within the range');
  // On Cairo's 25-hour day (clocks went back at midnight) the last hour is beyond the slider.
  const long = at('2024-10-31T21:30Z');
  assert.equal(dayMinute(long, zone), 1439);
  assert.equal(previewMoment(long, zone, 0), at('2024-10-30T21:00Z'));
});

test('the mute area: hidden with prayer times off; the button missing when muted or when nothing sounds', () => {
  const midnight = at('2025-03-12T22:00Z');
  const cases = [
    // [settings, prayer times shown, now, { area, button, muted }]
    [{ adhan: 'madinah', notificationsOn: true, muteUntilMs: null }, true, midnight - MIN, { area: true, button: true, muted: false }],
    [{ adhan: 'madinah', notificationsOn: true, muteUntilMs: midnight }, true, midnight - MIN, { area: true, button: false, muted: true }],
    // Muted until midnight, and midnight has passed: the button again.
    [{ adhan: 'madinah', notificationsOn: true, muteUntilMs: midnight }, true, midnight, { area: true, button: true, muted: false }],
    [{ adhan: 'off', notificationsOn: false, muteUntilMs: null }, true, midnight, { area: true, button: false, muted: false }],
    [{ adhan: 'off', notificationsOn: true, muteUntilMs: null }, true, midnight, { area: true, button: true, muted: false }],
    [{ adhan: 'file', notificationsOn: false, muteUntilMs: null }, true, midnight, { area: true, button: true, muted: false }],
    [{ adhan: 'madinah', notificationsOn: true, muteUntilMs: midnight }, false, midnight - MIN, { area: false, button: false, muted: false }],
  ];
  for (const [settings, shown, now, expected] of cases) {
    assert.deepEqual(muteView(settings, shown, now), expected, JSON.stringify([settings, shown]));
  }
});
