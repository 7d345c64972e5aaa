import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PRAYERS, isPrayer, METHODS, methodParameters, hasFixedIshaInterval, METHOD_TABLE,
  settingsForCountry, settingsForChoices, prayerTimes, events, prayerStatus, statusFrom, stressedOnSky, minutesLeft,
  skyEvents, withRealSunriseAndSunset, sameEvent, hijriDay, isRamadan, NOW_DURATION,
} from '../../sky/core/prayer.js';
import { sunGeometricAltitude } from '../../sky/core/sun.js';
import { fromZoned, zoned } from '../../sky/core/time.js';
import {
  CalculationMethod, Coordinates, HighLatitudeRule, PrayerTimes, Rounding,
} from '../../sky/vendor/adhan.js';

const MIN = 60_000;
const iso = (ms) => (ms == null ? String(ms) : new Date(ms).toISOString());
const makkah = { latitude: 21.4225, longitude: 39.8262 };
const cairo = { latitude: 30.0444, longitude: 31.2357 };
const standard = (method, extra = {}) => ({
  method, asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: false, ...extra,
});
const day = (y, m, d) => ({ year: y, month: m, day: d });

test('prayer names and constants', () => {
  assert.deepEqual(PRAYERS, ['fajr', 'sunrise', 'dhuhr', 'asr', 'maghrib', 'isha']);
  assert.deepEqual(PRAYERS.filter(isPrayer), ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha']);
  assert.equal(isPrayer('midnight'), false);
  assert.equal(NOW_DURATION, 20 * MIN);
  assert.deepEqual(METHODS, [
    'muslimWorldLeague', 'egyptian', 'karachi', 'ummAlQura', 'dubai', 'moonsightingCommittee',
    'northAmerica', 'kuwait', 'qatar', 'singapore', 'tehran', 'turkey', 'kemenag', 'jakim',
  ]);
});

test('methodParameters: the table, fresh each call, unknown names give the plain Muslim World League', () => {
  const rows = [
    // method, library name, fajr, isha, interval, maghrib angle, rounding, preset minutes, extra minutes
    ['muslimWorldLeague', 'MuslimWorldLeague', 18, 17, 0, 0, Rounding.Nearest, { dhuhr: 1 }, {}],
    ['egyptian', 'Egyptian', 19.5, 17.5, 0, 0, Rounding.Nearest, { dhuhr: 1 }, { dhuhr: -1 }],
    ['ummAlQura', 'UmmAlQura', 18.5, 0, 90, 0, Rounding.Nearest, {}, {}],
    ['singapore', 'Singapore', 20, 18, 0, 0, Rounding.Up, { dhuhr: 1 }, {}],
    ['tehran', 'Tehran', 17.7, 14, 0, 4.5, Rounding.Nearest, {}, {}],
    ['turkey', 'Turkey', 18, 17, 0, 0, Rounding.Nearest, { sunrise: -7, dhuhr: 5, asr: 4, maghrib: 7 }, {}],
    ['kemenag', 'Other', 20, 18, 0, 1, Rounding.Up, {}, { fajr: 2, sunrise: -3, dhuhr: 3, asr: 2, maghrib: 2, isha: 2 }],
    ['jakim', 'Other', 18, 18, 0, 0, Rounding.Nearest, {}, { fajr: 2, dhuhr: 2, asr: 2, maghrib: 2, isha: 2 }],
  ];
  const minutes = (record) => Object.fromEntries(Object.entries(record).filter(([, v]) => v !== 0));
  for (const [name, library, fajr, isha, interval, maghrib, rounding, preset, extra] of rows) {
    const p = methodParameters(name);
    assert.deepEqual(
      [p.method, p.fajrAngle, p.ishaAngle, p.ishaInterval, p.maghribAngle, p.rounding, minutes(p.methodAdjustments), minutes(p.adjustments)],
      [library, fajr, isha, interval, maghrib, rounding, preset, extra], name);
  }
  const a = methodParameters('jakim');
  a.adjustments.isha = 99;
  assert.equal(methodParameters('jakim').adjustments.isha, 2);
  for (const unknown of ['', 'MuslimWorldLeague', 'constructor', '__proto__', undefined, null]) {
    const p = methodParameters(unknown);
    assert.equal(p.method, 'MuslimWorldLeague', String(unknown));
    assert.deepEqual(minutes(p.adjustments), {});
  }
  assert.deepEqual(METHODS.filter(hasFixedIshaInterval), ['ummAlQura', 'qatar']);
});

test('settingsForCountry', () => {
  assert.deepEqual(settingsForCountry('sa'), {
    method: 'ummAlQura', asrSchool: 'standard', longerIshaInRamadan: true, hijriAdjustmentDays: 0, isFallback: false,
  });
  assert.deepEqual(settingsForCountry('FR'), {
    method: 'muslimWorldLeague', asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: true,
  });
  for (const [code, method] of [['EG', 'egyptian'], ['tr', 'turkey'], ['ID', 'kemenag'], ['my', 'jakim'], ['CA', 'northAmerica'], ['us', 'northAmerica'], ['IR', 'tehran']]) {
    assert.equal(settingsForCountry(code).method, method, code);
    assert.equal(settingsForCountry(code).isFallback, false);
  }
  for (const code of [undefined, null, '', 'TOSTRING', 'hasOwnProperty']) {
    assert.equal(settingsForCountry(code).isFallback, true, String(code));
  }
  assert.equal(Object.keys(METHOD_TABLE).length, 13);
  assert.ok(Object.values(METHOD_TABLE).every((row) => METHODS.includes(row.method)));
});

test('settingsForChoices: "automatic" and an unset method take the country\'s; only "automatic" can be a fallback', () => {
  const cases = [
    // saved record, country, expected method, fallback, longer Ramadan Isha
    [{ method: 'automatic' }, 'SA', 'ummAlQura', false, true],
    [{ method: 'automatic' }, 'FR', 'muslimWorldLeague', true, false],
    [{ method: 'automatic' }, undefined, 'muslimWorldLeague', true, false],
    [{}, 'FR', 'muslimWorldLeague', false, false],
    [{ method: '' }, 'EG', 'egyptian', false, false],
    [null, 'FR', 'muslimWorldLeague', false, false],
    [{ method: 'tehran' }, 'SA', 'tehran', false, true],
    [{ method: 'tehran' }, 'FR', 'tehran', false, false],
  ];
  for (const [saved, country, method, isFallback, longerIshaInRamadan] of cases) {
    const got = settingsForChoices(saved, country);
    assert.deepEqual([got.method, got.isFallback, got.longerIshaInRamadan], [method, isFallback, longerIshaInRamadan],
      JSON.stringify([saved, country]));
  }
  assert.deepEqual(settingsForChoices({ method: 'automatic', asrSchool: 'hanafi', hijriAdjustmentDays: -1 }, 'EG'),
    { ...standard('egyptian'), asrSchool: 'hanafi', hijriAdjustmentDays: -1 });
  assert.equal(settingsForChoices({ asrSchool: 'Hanafi' }, 'EG').asrSchool, 'standard');
});

/** The library's unrounded time under a parameter record, for checks that need it. */
function libraryTime(location, date, params, name) {
  const p = Object.assign(Object.create(Object.getPrototypeOf(params)), params, {
    adjustments: { ...params.adjustments }, methodAdjustments: { ...params.methodAdjustments }, rounding: Rounding.None,
  });
  return new PrayerTimes(new Coordinates(location.latitude, location.longitude), new Date(date.year, date.month - 1, date.day, 12), p)[name].getTime();
}

test('high-latitude rule by latitude: 48 is the middle of the night, beyond it the seventh', () => {
  // In June at 48° the sun barely reaches 17° below the horizon, so the two bounds differ.
  const june = day(2025, 6, 21);
  const winter = day(2025, 12, 21);
  const cases = [
    [48, 2.35, june, 'Europe/Paris', HighLatitudeRule.MiddleOfTheNight],
    [48.01, 2.35, june, 'Europe/Paris', HighLatitudeRule.SeventhOfTheNight],
    [-48.01, -70, winter, 'America/Punta_Arenas', HighLatitudeRule.SeventhOfTheNight],
    [-48, -70, winter, 'America/Punta_Arenas', HighLatitudeRule.MiddleOfTheNight],
  ];
  for (const [latitude, longitude, date, zone, rule] of cases) {
    const where = { latitude, longitude };
    const got = prayerTimes(where, date, standard('muslimWorldLeague'), zone);
    const params = CalculationMethod.MuslimWorldLeague();
    params.highLatitudeRule = rule;
    const expected = Math.round(libraryTime(where, date, params, 'isha') / MIN) * MIN;
    assert.ok(Math.abs(got.isha - expected) <= MIN, `${latitude}: ${iso(got.isha)} vs ${iso(expected)}`);
    params.highLatitudeRule = rule === HighLatitudeRule.MiddleOfTheNight ? HighLatitudeRule.SeventhOfTheNight : HighLatitudeRule.MiddleOfTheNight;
    const other = libraryTime(where, date, params, 'isha');
    assert.ok(Math.abs(got.isha - other) > 10 * MIN, `${latitude}: the other rule would differ`);
  }
});

test('approximate times: 52° N in June', () => {
  const where = { latitude: 52, longitude: 0 };
  const june = day(2025, 6, 21);
  const mwl = prayerTimes(where, june, standard('muslimWorldLeague'), 'Europe/London');
  assert.deepEqual([...mwl.approximate].sort(), ['fajr', 'isha']);
  // They sit on the seventh-of-the-night bounds: sunrise minus, and sunset plus, a seventh of the night.
  const next = prayerTimes(where, day(2025, 6, 22), standard('muslimWorldLeague'), 'Europe/London');
  const nightSeventh = (next.sunrise - mwl.maghrib) / 7;
  assert.ok(Math.abs(mwl.isha - (mwl.maghrib + nightSeventh)) <= 1.5 * MIN);
  assert.ok(Math.abs(mwl.fajr - (mwl.sunrise - nightSeventh)) <= 1.5 * MIN);
  const events6 = events(mwl);
  assert.deepEqual(events6.map((e) => e.isApproximate), [true, false, false, false, false, true]);

  const msc = prayerTimes(where, june, standard('moonsightingCommittee'), 'Europe/London');
  assert.deepEqual([...msc.approximate], []);
  // Umm al-Qura's Isha is a fixed interval, never an estimate; its Fajr is.
  assert.deepEqual([...prayerTimes(where, june, standard('ummAlQura'), 'Europe/London').approximate], ['fajr']);

  // Under the middle of the night: a time the bound clamped is marked, a real one is not.
  // At 48° the sun sinks no lower than 18.6° in June, so Egyptian 19.5° Fajr is clamped to
  // the middle of the night, nearly a degree short; at 47.5° it sinks to 19.06°, within the
  // half-degree tolerance, and the clamped time counts as real.
  const north = { latitude: 48, longitude: 2.35 };
  const clamped = prayerTimes(north, june, standard('egyptian'), 'Europe/Paris');
  assert.deepEqual([...clamped.approximate], ['fajr']);
  assert.ok(Math.abs(sunGeometricAltitude(north, clamped.fajr) + 19.5) >= 0.5);
  const south = { latitude: 47.5, longitude: 2.35 };
  assert.deepEqual([...prayerTimes(south, june, standard('egyptian'), 'Europe/Paris').approximate], []);
  const real = prayerTimes(cairo, june, standard('egyptian'), 'Africa/Cairo');
  assert.deepEqual([...real.approximate], []);
  assert.ok(Math.abs(sunGeometricAltitude(cairo, real.fajr) + 19.5) < 0.5);
});

test('Umm al-Qura in Ramadan: Isha 120 minutes after Maghrib with the longer Isha, 90 outside', () => {
  // Ramadan 1446 began on 1 March 2025 on the Umm al-Qura calendar.
  const sa = settingsForCountry('SA');
  const cases = [
    // date, settings, minutes from Maghrib to Isha
    [day(2025, 3, 1), sa, 120],
    [day(2025, 3, 29), sa, 120], // 29 Ramadan
    [day(2025, 3, 30), sa, 90], // 1 Shawwal
    [day(2025, 2, 28), sa, 90], // 29 Sha'ban
    [day(2025, 2, 28), { ...sa, hijriAdjustmentDays: 1 }, 120], // a day earlier with +1
    [day(2025, 3, 29), { ...sa, hijriAdjustmentDays: 1 }, 90],
    [day(2025, 3, 10), { ...sa, longerIshaInRamadan: false }, 90],
    [day(2025, 3, 10), standard('qatar', { longerIshaInRamadan: true }), 120],
    [day(2025, 3, 10), standard('muslimWorldLeague', { longerIshaInRamadan: true }), null], // not a fixed Isha
  ];
  for (const [date, settings, minutes] of cases) {
    const t = prayerTimes(makkah, date, settings, 'Asia/Riyadh');
    const gap = (t.isha - t.maghrib) / MIN;
    if (minutes === null) assert.ok(gap > 60 && gap < 90, `${JSON.stringify(date)}: ${gap}`);
    else assert.equal(gap, minutes, `${JSON.stringify(date)} ${settings.method} ${settings.hijriAdjustmentDays}`);
  }
});

test('Kemenag sunrise is 3 minutes before the library\'s sunrise, then rounded up', () => {
  const jakarta = { latitude: -6.2088, longitude: 106.8456 };
  for (const date of [day(2025, 1, 15), day(2025, 4, 2), day(2025, 9, 30)]) {
    const library = libraryTime(jakarta, date, CalculationMethod.Other(), 'sunrise');
    const t = prayerTimes(jakarta, date, settingsForCountry('ID'), 'Asia/Jakarta');
    const shifted = library - 3 * MIN;
    const minute = Math.floor(shifted / MIN) * MIN;
    const up = Math.floor((shifted - minute) / 1000) > 0 ? MIN : 0;
    assert.equal(t.sunrise, minute + up, iso(library));
    assert.ok(t.sunrise >= library - 3 * MIN - 1000 && t.sunrise < library - 2 * MIN);
  }
});

test('polar day and night: no times, no error, a status without times', () => {
  const tromso = { latitude: 69.6496, longitude: 18.956 };
  for (const date of [day(2025, 6, 21), day(2025, 12, 21)]) {
    for (const method of METHODS) {
      assert.equal(prayerTimes(tromso, date, standard(method), 'Europe/Oslo'), null, `${method} ${date.month}`);
    }
  }
  const moment = fromZoned('Europe/Oslo', 2025, 6, 21, 12);
  assert.deepEqual(prayerStatus(moment, tromso, 'Europe/Oslo', standard('muslimWorldLeague')), {
    today: day(2025, 6, 21), todayTimes: null, now: null, next: null, nextPrayer: null,
  });
  assert.deepEqual(skyEvents(prayerStatus(moment, tromso, 'Europe/Oslo', standard('muslimWorldLeague'))), []);
  assert.deepEqual(events(null), []);
});

test('no Asr on a day whose Asr the library puts outside Dhuhr to Maghrib (Tromsø either side of the polar night)', () => {
  const tromso = { latitude: 69.6496, longitude: 18.957 };
  const zone = 'Europe/Oslo';
  const clock = (ms) => {
    const z = zoned(ms, zone);
    return `${String(z.hour).padStart(2, '0')}:${String(z.minute).padStart(2, '0')}`;
  };
  // The library's own Asr on 16 January 2026 is 12:41, five minutes after its Maghrib.
  const params = CalculationMethod.MuslimWorldLeague();
  params.highLatitudeRule = HighLatitudeRule.SeventhOfTheNight;
  const library = new PrayerTimes(new Coordinates(tromso.latitude, tromso.longitude), new Date(2026, 0, 16), params);
  assert.ok(library.asr > library.maghrib, 'the library gives an Asr after Maghrib');
  const cases = [
    // date, school, Dhuhr, Asr, Maghrib
    [day(2026, 1, 15), 'standard', '11:55', null, '12:26'],
    [day(2026, 1, 16), 'standard', '11:55', null, '12:36'], // the library: 12:41
    [day(2026, 1, 16), 'hanafi', '11:55', '12:31', '12:36'],
    [day(2026, 1, 20), 'standard', '11:56', null, '13:15'],
    [day(2026, 1, 25), 'standard', '11:57', '12:34', '13:51'],
    [day(2025, 11, 25), 'standard', '11:32', null, '12:15'], // the library: 10:32, before Dhuhr
    [day(2025, 11, 20), 'hanafi', '11:31', null, '12:58'],
  ];
  for (const [date, asrSchool, dhuhr, asr, maghrib] of cases) {
    const what = `${date.year}-${date.month}-${date.day} ${asrSchool}`;
    const t = prayerTimes(tromso, date, standard('muslimWorldLeague', { asrSchool }), zone);
    assert.deepEqual([clock(t.dhuhr), t.asr === null ? null : clock(t.asr), clock(t.maghrib)], [dhuhr, asr, maghrib], what);
    const names = events(t).map((e) => e.prayer);
    assert.deepEqual(names, asr === null ? PRAYERS.filter((p) => p !== 'asr') : PRAYERS, what);
  }

  // Neither the status nor the sky ever names the missing Asr: after Dhuhr the next prayer
  // is Maghrib, and after Maghrib it is Isha.
  const settings = standard('muslimWorldLeague');
  const status = (h, m) => prayerStatus(fromZoned(zone, 2026, 1, 16, h, m), tromso, zone, settings);
  const cases2 = [
    // time, now, next prayer
    [[12, 0], 'dhuhr', 'maghrib'],
    [[12, 38], 'maghrib', 'isha'],
    [[12, 41], 'maghrib', 'isha'],
  ];
  for (const [[h, m], now, nextPrayer] of cases2) {
    const s = status(h, m);
    assert.deepEqual([s.now?.prayer, s.nextPrayer?.prayer], [now, nextPrayer], `${h}:${m}`);
    assert.ok(skyEvents(s).every((e) => e.prayer !== 'asr' && Number.isFinite(e.time)), `${h}:${m}`);
  }
});

test('bad input: non-finite coordinates and unknown zones are refused', () => {
  for (const bad of [{ latitude: NaN, longitude: 0 }, { latitude: 0, longitude: Infinity }, { latitude: 91, longitude: 0 }, null]) {
    assert.throws(() => prayerTimes(bad, day(2025, 1, 1), standard('egyptian'), 'Africa/Cairo'), /A city needs a latitude/);
    assert.throws(() => prayerStatus(Date.UTC(2025, 0, 1), bad, 'Africa/Cairo', standard('egyptian')), /A city needs a latitude/);
  }
  assert.throws(() => prayerTimes(cairo, day(2025, 1, 1), standard('egyptian'), 'Africa/Atlantis'), /Unknown time zone: Africa\/Atlantis/);
  assert.throws(() => prayerStatus(Date.UTC(2025, 0, 1), cairo, 'Nowhere', standard('egyptian')), /Unknown time zone: Nowhere/);
  // An unknown method is the plain Muslim World League.
  assert.deepEqual(
    prayerTimes(cairo, day(2025, 1, 1), standard('martian'), 'Africa/Cairo'),
    prayerTimes(cairo, day(2025, 1, 1), standard('muslimWorldLeague'), 'Africa/Cairo'));
});

test('status: the now window, next and next prayer', () => {
  const settings = settingsForCountry('EG');
  const today = prayerTimes(cairo, day(2025, 5, 14), settings, 'Africa/Cairo');
  const status = (t) => prayerStatus(t, cairo, 'Africa/Cairo', settings);
  const asr = today.asr;
  const cases = [
    // moment, now, next, next prayer
    [asr, 'asr', 'maghrib', 'maghrib'],
    [asr + 19 * MIN + 59_000, 'asr', 'maghrib', 'maghrib'],
    [asr + NOW_DURATION, null, 'maghrib', 'maghrib'],
    [asr - 1, null, 'asr', 'asr'],
    [today.fajr + 5 * MIN, 'fajr', 'sunrise', 'dhuhr'], // Sunrise is an event, not a prayer
    [today.sunrise + 5 * MIN, null, 'dhuhr', 'dhuhr'], // Sunrise is never "now"
    [today.isha + 30 * MIN, null, 'fajr', 'fajr'], // tomorrow's Fajr
  ];
  for (const [moment, now, next, nextPrayer] of cases) {
    const s = status(moment);
    assert.deepEqual([s.now?.prayer ?? null, s.next?.prayer, s.nextPrayer?.prayer], [now, next, nextPrayer], iso(moment));
    assert.deepEqual(s.today, day(2025, 5, 14));
    assert.deepEqual(s.todayTimes, today);
  }
  const afterIsha = status(today.isha + 30 * MIN);
  assert.deepEqual(afterIsha.next, events(prayerTimes(cairo, day(2025, 5, 15), settings, 'Africa/Cairo'))[0]);
  assert.equal(stressedOnSky(status(asr + MIN)).prayer, 'asr');
  assert.equal(stressedOnSky(status(asr + 25 * MIN)).prayer, 'maghrib');
});

test('status just after midnight: yesterday\'s Isha is still now', () => {
  // Brest (48.4° N, seventh of the night) under the Moonsighting Committee: Isha at 23:43.
  const brest = { latitude: 48.39, longitude: -4.49 };
  const msc = standard('moonsightingCommittee');
  const yesterday = prayerTimes(brest, day(2025, 6, 21), msc, 'Europe/Paris');
  assert.equal(zoned(yesterday.isha, 'Europe/Paris').hour, 23);
  const justAfter = fromZoned('Europe/Paris', 2025, 6, 22, 0, 1);
  assert.ok(justAfter - yesterday.isha < NOW_DURATION);
  const s = prayerStatus(justAfter, brest, 'Europe/Paris', msc);
  assert.deepEqual(s.today, day(2025, 6, 22));
  assert.deepEqual(s.now, { prayer: 'isha', time: yesterday.isha, isApproximate: false });
  assert.equal(s.next.prayer, 'fajr');

  // Nantes (47.2° N): the real Isha of 21 June falls at 00:47 on the 22nd and still belongs to the 21st.
  const nantes = { latitude: 47.2184, longitude: -1.5536 };
  const mwl = standard('muslimWorldLeague');
  const isha21 = prayerTimes(nantes, day(2025, 6, 21), mwl, 'Europe/Paris').isha;
  assert.equal(zoned(isha21, 'Europe/Paris').day, 22);
  const later = prayerStatus(isha21 + 10 * MIN, nantes, 'Europe/Paris', mwl);
  assert.equal(later.now.time, isha21);
  assert.ok(later.todayTimes.isha > isha21 + 23 * 3_600_000);
});

test('statusFrom: stable order and the list it is given', () => {
  const t0 = Date.UTC(2025, 0, 1, 12);
  const list = [
    { prayer: 'maghrib', time: t0, isApproximate: false },
    { prayer: 'isha', time: t0, isApproximate: false }, // same minute: day order kept
  ];
  const times = { day: day(2025, 1, 1), approximate: new Set() };
  const s = statusFrom(t0 + MIN, day(2025, 1, 1), times, list);
  assert.equal(s.now.prayer, 'isha'); // the latest in the list
  assert.equal(s.next, null);
  assert.deepEqual(statusFrom(t0, day(2025, 1, 1), null, list), {
    today: day(2025, 1, 1), todayTimes: null, now: null, next: null, nextPrayer: null,
  });
});

test('minutesLeft rounds up and never goes below 0', () => {
  const t = Date.UTC(2025, 0, 1, 12);
  for (const [ahead, expected] of [[1000, 1], [61_000, 2], [60_000, 1], [0, 0], [-5000, 0], [-3 * MIN, 0], [59 * MIN + 1, 60]]) {
    assert.equal(minutesLeft({ prayer: 'asr', time: t + ahead, isApproximate: false }, t), expected, `${ahead}`);
  }
});

test('skyEvents: the stressed event stands in for today\'s event of the same prayer', () => {
  const settings = settingsForCountry('EG');
  const today = prayerTimes(cairo, day(2025, 5, 14), settings, 'Africa/Cairo');
  const tomorrow = prayerTimes(cairo, day(2025, 5, 15), settings, 'Africa/Cairo');
  const afterIsha = skyEvents(prayerStatus(today.isha + 40 * MIN, cairo, 'Africa/Cairo', settings));
  assert.deepEqual(afterIsha.map((e) => e.prayer), PRAYERS);
  assert.equal(afterIsha[0].time, tomorrow.fajr); // the sky's Fajr is tomorrow's
  assert.deepEqual(afterIsha.slice(1).map((e) => e.time), PRAYERS.slice(1).map((p) => today[p]));
  const midday = skyEvents(prayerStatus(today.dhuhr + 30 * MIN, cairo, 'Africa/Cairo', settings));
  assert.deepEqual(midday, events(today));
});

test('withRealSunriseAndSunset moves today\'s Sunrise and Maghrib and the events that were them', () => {
  const settings = settingsForCountry('EG');
  const today = prayerTimes(cairo, day(2025, 5, 14), settings, 'Africa/Cairo');
  const realRise = today.sunrise + 90_000;
  const realSet = today.maghrib - 30_000;
  const beforeSunrise = prayerStatus(today.fajr + 30 * MIN, cairo, 'Africa/Cairo', settings);
  const moved = withRealSunriseAndSunset(beforeSunrise, realRise, realSet);
  assert.equal(moved.todayTimes.sunrise, realRise);
  assert.equal(moved.todayTimes.maghrib, realSet);
  assert.equal(moved.todayTimes.isha, today.isha);
  assert.deepEqual(moved.next, { prayer: 'sunrise', time: realRise, isApproximate: false });
  assert.deepEqual(moved.now, beforeSunrise.now); // Fajr stays
  assert.equal(beforeSunrise.todayTimes.sunrise, today.sunrise, 'the given status is not changed');
  const beforeMaghrib = prayerStatus(today.asr + 30 * MIN, cairo, 'Africa/Cairo', settings);
  const m = withRealSunriseAndSunset(beforeMaghrib, realRise, realSet);
  assert.deepEqual([m.next, m.nextPrayer], [
    { prayer: 'maghrib', time: realSet, isApproximate: false }, { prayer: 'maghrib', time: realSet, isApproximate: false },
  ]);
  const none = { today: day(2025, 6, 21), todayTimes: null, now: null, next: null, nextPrayer: null };
  assert.equal(withRealSunriseAndSunset(none, 1, 2), none);
});

test('sameEvent', () => {
  const e = { prayer: 'asr', time: 1000, isApproximate: false };
  assert.equal(sameEvent(e, { ...e }), true);
  assert.equal(sameEvent(e, { ...e, time: 1001 }), false);
  assert.equal(sameEvent(e, { ...e, isApproximate: true }), false);
  assert.equal(sameEvent(e, { ...e, prayer: 'isha' }), false);
  assert.equal(sameEvent(null, null), false);
  assert.equal(sameEvent(e, null), false);
});

test('hijriDay: the published Umm al-Qura dates, in any zone, with the adjustment', () => {
  // Gregorian and Umm al-Qura dates as printed on the official Makkah timetable of 2016.
  const table = [
    ['2016-01-05', 1437, 3, 25], ['2016-02-04', 1437, 4, 25], ['2016-03-05', 1437, 5, 25],
    ['2016-04-03', 1437, 6, 25], ['2016-05-02', 1437, 7, 25], ['2016-06-04', 1437, 8, 28],
    ['2016-07-08', 1437, 10, 3], ['2016-08-02', 1437, 10, 28], ['2016-09-04', 1437, 12, 3],
    ['2016-10-06', 1438, 1, 5], ['2016-11-05', 1438, 2, 5], ['2016-12-04', 1438, 3, 5],
  ];
  for (const [date, y, m, d] of table) {
    const [gy, gm, gd] = date.split('-').map(Number);
    // The calendar date of a city day is the same whatever the zone's distance from UTC.
    for (const zone of ['Asia/Riyadh', 'Pacific/Kiritimati', 'Pacific/Pago_Pago', 'America/Los_Angeles']) {
      assert.deepEqual(hijriDay(day(gy, gm, gd), zone), { year: y, month: m, day: d }, `${date} ${zone}`);
    }
  }
  assert.deepEqual(hijriDay(day(2025, 2, 28), 'Asia/Riyadh', 1), { year: 1446, month: 9, day: 1 });
  assert.deepEqual(hijriDay(day(2025, 3, 1), 'Asia/Riyadh', -1), { year: 1446, month: 8, day: 29 });
  assert.equal(isRamadan(day(2025, 3, 1), 'Asia/Riyadh'), true);
  assert.equal(isRamadan(day(2025, 2, 28), 'Asia/Riyadh'), false);
  assert.equal(isRamadan(day(2025, 2, 28), 'Asia/Riyadh', 1), true);
  assert.throws(() => hijriDay(day(2025, 1, 1), 'Asia/Nowhere'), /Unknown time zone/);
});
