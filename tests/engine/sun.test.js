import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  astroTime, dateOf, observer, bodyDirection, sunCoordinates, sunAltitude, sunGeometricAltitude,
  sunDay, pathAngle, crossing, sunLight, morningGoldenHour, eveningGoldenHour,
  HORIZON_ALTITUDE, CIVIL_TWILIGHT, GOLDEN_LOW, GOLDEN_HIGH,
} from '../../sky/core/sun.js';
import { Body } from '../../sky/core/astronomy.js';
import { fromZoned, startOfDay, J2000_MS } from '../../sky/core/time.js';
import { prayerTimesByMinute, adhanDate, allValid } from '../../sky/core/rounding.js';
import { CalculationMethod, Coordinates } from '../../sky/vendor/adhan.js';

const MIN = 60_000;
const iso = (ms) => (ms == null ? String(ms) : new Date(ms).toISOString());
const makkah = { latitude: 21.427009, longitude: 39.828685 };
const cairo = { latitude: 30.0444, longitude: 31.2357 };
const tromso = { latitude: 69.6496, longitude: 18.956 };

test('constants', () => {
  assert.deepEqual([HORIZON_ALTITUDE, CIVIL_TWILIGHT, GOLDEN_LOW, GOLDEN_HIGH], [-0.27, -6, -4, 6]);
});

test('library time and back', () => {
  for (const moment of [J2000_MS, Date.UTC(2025, 5, 21, 7, 13, 45, 250), Date.UTC(1969, 6, 20, 20, 17)]) {
    assert.ok(Math.abs(dateOf(astroTime(moment)) - moment) < 1, iso(moment));
  }
  assert.equal(astroTime(J2000_MS + 86_400_000 / 2).ut, 0.5);
});

test('locations without finite coordinates in range are refused', () => {
  for (const bad of [
    { latitude: NaN, longitude: 0 }, { latitude: 0, longitude: Infinity }, { latitude: 90.0001, longitude: 0 },
    { latitude: 0, longitude: -180.5 }, { latitude: '21', longitude: 39 }, {}, null,
  ]) {
    assert.throws(() => observer(bad), /A city needs a latitude \(-90 to 90\) and a longitude \(-180 to 180\)/);
    assert.throws(() => sunDay(bad, { year: 2025, month: 1, day: 1 }, 'Etc/UTC'), /latitude/);
  }
  assert.equal(observer({ latitude: -90, longitude: 180 }).height, 0);
  assert.throws(() => sunDay(cairo, { year: 2025, month: 1, day: 1 }, 'Mars/Olympus'), /Unknown time zone: Mars\/Olympus/);
});

test('sun position against the almanac: noon altitude at the solstices, azimuth and refraction', () => {
  // At the June solstice the declination is +23.44°, so the geometric noon altitude is
  // 90 − |latitude − 23.44|; in December −23.44°.
  const cases = [
    [cairo, Date.UTC(2025, 5, 21), 23.44],
    [makkah, Date.UTC(2025, 5, 21), 23.44],
    [{ latitude: -33.87, longitude: 151.21 }, Date.UTC(2025, 5, 21), 23.44],
    [{ latitude: 51.5, longitude: -0.13 }, Date.UTC(2025, 11, 21), -23.44],
  ];
  for (const [where, day, declination] of cases) {
    let best = -90;
    let bestAt = day;
    for (let t = day - 12 * 3_600_000; t < day + 12 * 3_600_000 + 1; t += MIN) {
      const a = sunGeometricAltitude(where, t);
      if (a > best) [best, bestAt] = [a, t];
    }
    assert.ok(Math.abs(best - (90 - Math.abs(where.latitude - declination))) < 0.05, `${where.latitude}: ${best}`);
    // At its highest the sun stands due south (north of the tropic) or due north; near the
    // zenith the azimuth swings too fast for a minute's grid.
    if (Math.abs(where.latitude - declination) < 5) continue;
    const azimuth = sunCoordinates(where, bestAt).azimuthDegrees;
    const facing = where.latitude > declination ? 180 : 0;
    assert.ok(Math.min(Math.abs(azimuth - facing), 360 - Math.abs(azimuth - facing)) < 1.5, `${where.latitude}: azimuth ${azimuth}`);
  }
  // Refraction lifts the sun most near the horizon (about half a degree) and barely overhead.
  const nearHorizon = Date.UTC(2025, 2, 20, 4, 0);
  const lift = sunAltitude(cairo, nearHorizon) - sunGeometricAltitude(cairo, nearHorizon);
  assert.ok(lift > 0.3 && lift < 0.7, `lift ${lift}`);
  const d = bodyDirection(Body.Sun, cairo, nearHorizon, 'normal');
  assert.ok(d.azimuthDegrees >= 0 && d.azimuthDegrees < 360);
  assert.equal(d.altitudeDegrees, sunAltitude(cairo, nearHorizon));
});

test('sunDay agrees with the official Umm al-Qura sunrise and sunset for Makkah within a minute', () => {
  // Published by Umm al-Qura University for Makkah in 2016 (sunrise, Maghrib).
  const table = [
    ['2016-01-05', '06:59', '17:53'], ['2016-02-04', '06:57', '18:13'], ['2016-03-05', '06:37', '18:27'],
    ['2016-04-03', '06:11', '18:37'], ['2016-05-02', '05:48', '18:47'], ['2016-06-04', '05:37', '19:01'],
    ['2016-07-08', '05:44', '19:07'], ['2016-08-02', '05:54', '19:00'], ['2016-09-04', '06:04', '18:34'],
    ['2016-10-06', '06:13', '18:04'], ['2016-11-05', '06:26', '17:43'], ['2016-12-04', '06:44', '17:38'],
  ];
  for (const [date, rise, set] of table) {
    const [y, m, d] = date.split('-').map(Number);
    const day = sunDay(makkah, { year: y, month: m, day: d }, 'Asia/Riyadh');
    assert.equal(day.kind, 'risesAndSets');
    const at = (hm) => fromZoned('Asia/Riyadh', y, m, d, ...hm.split(':').map(Number));
    assert.ok(Math.abs(day.sunrise - at(rise)) <= MIN, `${date} sunrise ${iso(day.sunrise)}`);
    assert.ok(Math.abs(day.sunset - at(set)) <= MIN, `${date} sunset ${iso(day.sunset)}`);
    // The library's sunrise is where the sun's apparent centre stands at the threshold.
    assert.ok(Math.abs(sunAltitude(makkah, day.sunrise) - HORIZON_ALTITUDE) < 0.3);
  }
});

test('sunDay: an equinox at latitude 0 rises and sets, noon on the library\'s rounded transit', () => {
  const where = { latitude: 0, longitude: 0 };
  const date = { year: 2025, month: 3, day: 20 };
  const day = sunDay(where, date, 'Etc/UTC');
  assert.equal(day.kind, 'risesAndSets');
  const params = CalculationMethod.Other();
  params.fajrAngle = 18;
  params.ishaAngle = 17;
  const library = prayerTimesByMinute(new Coordinates(0, 0), adhanDate(date), params);
  assert.equal(day.noon, library.dhuhr);
  assert.equal(day.noon % MIN, 0);
  assert.equal(day.sunrise, library.sunrise);
  assert.equal(day.sunset, library.maghrib);
  // Twelve hours and a few minutes of day (refraction and the disc lengthen it).
  const length = (day.sunset - day.sunrise) / MIN;
  assert.ok(length > 720 && length < 735, `${length} min`);
  // The noon altitude is the sampled one: the best whole minute near noon, nearly overhead.
  assert.ok(day.noonAltitudeDegrees > 89.5);
  let best = -90;
  for (let t = day.noon - 20 * MIN; t <= day.noon + 20 * MIN; t += MIN) best = Math.max(best, sunAltitude(where, t));
  assert.ok(Math.abs(day.noonAltitudeDegrees - best) < 1e-9);
});

test('sunDay: Arctic midwinter is alwaysDown, midsummer alwaysUp', () => {
  const winter = { year: 2025, month: 12, day: 21 };
  const down = sunDay(tromso, winter, 'Europe/Oslo');
  assert.equal(down.kind, 'alwaysDown');
  assert.equal(down.sunrise, undefined);
  assert.ok(down.noonAltitudeDegrees < HORIZON_ALTITUDE && down.noonAltitudeDegrees > -5);
  // Noon is the highest of the samples, refined to the minute: no sample is higher.
  const start = startOfDay(winter, 'Europe/Oslo');
  for (let i = 0; i <= 144; i++) assert.ok(sunAltitude(tromso, start + i * 10 * MIN) <= down.noonAltitudeDegrees);
  assert.equal((down.noon - start) % MIN, 0);
  assert.ok(Math.abs(down.noon - Date.UTC(2025, 11, 21, 10, 45)) < 10 * MIN, iso(down.noon));

  const up = sunDay(tromso, { year: 2025, month: 6, day: 21 }, 'Europe/Oslo');
  assert.equal(up.kind, 'alwaysUp');
  assert.ok(up.noonAltitudeDegrees > 40);
});

test('sunDay: where the library gives no whole day, the samples\' crossings are interpolated', () => {
  // 70° N in mid-January: the sun just clears the horizon around noon, but the library,
  // with no sunrise the day after, gives no Fajr or Isha.
  const where = { latitude: 70, longitude: 15 };
  const date = { year: 2025, month: 1, day: 16 };
  const params = CalculationMethod.Other();
  params.fajrAngle = 18;
  params.ishaAngle = 17;
  assert.equal(allValid(prayerTimesByMinute(new Coordinates(70, 15), adhanDate(date), params)), false);
  const day = sunDay(where, date, 'Europe/Oslo');
  assert.equal(day.kind, 'risesAndSets');
  assert.ok(day.sunrise < day.noon && day.noon < day.sunset);
  // Interpolated, so not on whole minutes; the sun stands at the threshold there.
  assert.notEqual(day.sunrise % MIN, 0);
  for (const t of [day.sunrise, day.sunset]) {
    assert.ok(Math.abs(sunAltitude(where, t) - HORIZON_ALTITUDE) < 0.05, `${iso(t)} ${sunAltitude(where, t)}`);
  }
  // The noon is the sampled one (a whole minute from the start of the day), not the library's.
  assert.equal((day.noon - startOfDay(date, 'Europe/Oslo')) % MIN, 0);
});

test('sunDay: the window is 24 hours from midnight, also across a clock change', () => {
  // Berlin on the day its clocks go forward (23 clock hours): noon is still the transit,
  // 11:10:50 UTC (longitude 13.4° E is 53.6 min ahead of Greenwich; the equation of time
  // puts the sun 4.5 min late).
  const day = sunDay({ latitude: 52.52, longitude: 13.405 }, { year: 2025, month: 3, day: 30 }, 'Europe/Berlin');
  assert.equal(day.kind, 'risesAndSets');
  assert.ok(Math.abs(day.noon - Date.UTC(2025, 2, 30, 11, 11)) <= 2 * MIN, iso(day.noon));
});

/**
 * The sun's day from all 145 samples and all 21 minutes around the highest, written as
 * plainly as it can be: the day that sunDay, which works out only the samples that can be
 * the highest or lowest, must give exactly.
 */
function sampledDay(where, date, zone) {
  const start = startOfDay(date, zone);
  const samples = Array.from({ length: 145 }, (_, i) => ({ time: start + i * 10 * MIN, altitude: sunAltitude(where, start + i * 10 * MIN) }));
  let rough = samples[0];
  for (const s of samples) if (s.altitude > rough.altitude) rough = s;
  let best = rough;
  for (let m = -10; m <= 10; m++) {
    const altitude = sunAltitude(where, rough.time + m * MIN);
    if (altitude > best.altitude) best = { time: rough.time + m * MIN, altitude };
  }
  const top = { noon: best.time, noonAltitudeDegrees: best.altitude };
  if (samples.every((s) => s.altitude > HORIZON_ALTITUDE)) return { ...top, kind: 'alwaysUp' };
  if (samples.every((s) => s.altitude <= HORIZON_ALTITUDE)) return { ...top, kind: 'alwaysDown' };
  const params = CalculationMethod.Other();
  params.fajrAngle = 18;
  params.ishaAngle = 17;
  const library = prayerTimesByMinute(new Coordinates(where.latitude, where.longitude), adhanDate(date), params);
  if (allValid(library)) {
    return { ...top, noon: library.dhuhr, kind: 'risesAndSets', sunrise: library.sunrise, sunset: library.maghrib };
  }
  let sunrise = null;
  let sunset = null;
  for (let i = 0; i + 1 < samples.length; i++) {
    const [a, b] = [samples[i], samples[i + 1]];
    const at = a.time + 10 * MIN * (HORIZON_ALTITUDE - a.altitude) / (b.altitude - a.altitude);
    if (sunrise === null && a.altitude <= HORIZON_ALTITUDE && b.altitude > HORIZON_ALTITUDE) sunrise = at;
    if (a.altitude > HORIZON_ALTITUDE && b.altitude <= HORIZON_ALTITUDE) sunset = at;
  }
  if (sunrise !== null && sunset !== null && sunrise < sunset) return { ...top, kind: 'risesAndSets', sunrise, sunset };
  return { ...top, kind: best.altitude > HORIZON_ALTITUDE ? 'alwaysUp' : 'alwaysDown' };
}

test('sunDay: the same day as every sample gives, where the day\'s top or bottom is hard to find', () => {
  const cases = [
    // latitude, longitude, zone, date, why the day is hard
    [51.5, -3.2, 'Etc/UTC', '2025-11-26', 'the sun\'s bottom 0.7 s after the start: two bottoms in the window'],
    [-33.9, 179.9, 'Etc/UTC', '2025-06-11', 'the sun\'s top 0.7 s after the start: two tops in the window'],
    [64, 179.7, 'Etc/UTC', '2025-12-23', 'two tops, the sun less than 3° high'],
    [21.4225, 39.8262, 'Asia/Riyadh', '2025-05-27', 'the sun through the zenith, a sharp top'],
    [69.6496, 18.956, 'Europe/Oslo', '2025-05-16', 'the last night before the midnight sun'],
    [69.6496, 18.956, 'Europe/Oslo', '2025-05-17', 'the first day of the midnight sun'],
    [69.6496, 18.956, 'Europe/Oslo', '2025-11-27', 'the last sunrise before the polar night'],
    [70, 15, 'Europe/Oslo', '2025-01-16', 'crossings interpolated between samples'],
    [89.5, 0, 'Etc/UTC', '2025-03-20', 'near the pole: the top far from the meridian'],
    [-89.9, 0, 'Etc/UTC', '2025-09-23', 'near the south pole as the sun comes up'],
    [89.95, 0, 'Etc/UTC', '2025-06-21', 'the declination\'s drift as large as the daily swing'],
  ];
  for (const [latitude, longitude, zone, text, why] of cases) {
    const where = { latitude, longitude };
    const [year, month, d] = text.split('-').map(Number);
    const date = { year, month, day: d };
    assert.deepEqual(sunDay(where, date, zone), sampledDay(where, date, zone), why);
  }
});

test('pathAngle', () => {
  const rise = Date.UTC(2025, 2, 20, 6, 0);
  const set = Date.UTC(2025, 2, 20, 18, 0);
  const cases = [
    [rise, rise, set, 0],
    [Date.UTC(2025, 2, 20, 12, 0), rise, set, 90],
    [set, rise, set, 180],
    [Date.UTC(2025, 2, 20, 3, 0), rise, set, -45],
    [Date.UTC(2025, 2, 20, 21, 0), rise, set, 225],
    [rise, set, rise, null], // Maghrib before sunrise
    [rise, rise, rise, null],
    [rise, null, set, null],
    [rise, rise, undefined, null],
  ];
  for (const [moment, sunrise, maghrib, expected] of cases) {
    assert.equal(pathAngle(moment, sunrise, maghrib), expected);
  }
});

test('crossing: the sun\'s geometric centre at the asked altitude, or none', () => {
  const noon = sunDay(cairo, { year: 2025, month: 6, day: 21 }, 'Africa/Cairo').noon;
  for (const [altitude, direction, start] of [[-6, +1, noon - 12 * 3_600_000], [-6, -1, noon], [6, 'rising', noon - 12 * 3_600_000], [-18, 'setting', noon]]) {
    const t = crossing(cairo, altitude, direction, start);
    assert.ok(t !== null && t > start && t < start + 12 * 3_600_000);
    assert.ok(Math.abs(sunGeometricAltitude(cairo, t) - altitude) < 0.01, `${altitude} ${direction}`);
  }
  // No civil twilight at all under the midnight sun.
  const summer = Date.UTC(2025, 5, 21, 10, 46);
  assert.equal(crossing(tromso, -6, -1, summer), null);
  assert.throws(() => crossing(cairo, -6, 0, noon), /rising \(\+1\) or setting \(-1\)/);
});

test('sunLight and golden hours', () => {
  // Cairo: first light before the morning golden hour, two golden hours either side of noon.
  const cairoDay = sunDay(cairo, { year: 2025, month: 3, day: 20 }, 'Africa/Cairo');
  const light = sunLight(cairo, cairoDay.noon);
  assert.ok(light.firstLight < cairoDay.sunrise && cairoDay.sunset < light.lastLight);
  assert.equal(light.goldenHours.length, 2);
  const morning = morningGoldenHour(light, cairoDay.noon);
  const evening = eveningGoldenHour(light, cairoDay.noon);
  assert.ok(morning.start < cairoDay.sunrise && cairoDay.sunrise < morning.end && morning.end < cairoDay.noon);
  assert.ok(cairoDay.noon < evening.start && evening.start < cairoDay.sunset && cairoDay.sunset < evening.end);
  assert.ok(Math.abs(sunGeometricAltitude(cairo, morning.start) - GOLDEN_LOW) < 0.01);
  assert.ok(Math.abs(sunGeometricAltitude(cairo, morning.end) - GOLDEN_HIGH) < 0.01);
  // About 45 minutes in Cairo in March.
  assert.ok(Math.abs((morning.end - morning.start) / MIN - 46) < 5);

  // 66° N at the December solstice: the sun's noon altitude is about 0.6° (geometric), so
  // one span runs across noon and is neither the morning's nor the evening's.
  const north = { latitude: 66, longitude: 19 };
  const nDay = sunDay(north, { year: 2025, month: 12, day: 21 }, 'Europe/Oslo');
  const g = sunGeometricAltitude(north, nDay.noon);
  assert.ok(g > GOLDEN_LOW && g < GOLDEN_HIGH);
  const nLight = sunLight(north, nDay.noon);
  assert.equal(nLight.goldenHours.length, 1);
  assert.ok(nLight.goldenHours[0].start < nDay.noon && nDay.noon < nLight.goldenHours[0].end);
  assert.equal(morningGoldenHour(nLight, nDay.noon), null);
  assert.equal(eveningGoldenHour(nLight, nDay.noon), null);

  // The midnight sun: no twilight and no golden hour.
  const up = sunDay(tromso, { year: 2025, month: 6, day: 21 }, 'Europe/Oslo');
  assert.deepEqual(sunLight(tromso, up.noon), { firstLight: null, lastLight: null, goldenHours: [] });
});
