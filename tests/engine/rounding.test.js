import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  roundToMinute, prayerTimesByMinute, Rounding, TIME_NAMES, valid, allValid, adhanDate,
} from '../../sky/core/rounding.js';
import { CalculationMethod, Coordinates, PrayerTimes } from '../../sky/vendor/adhan.js';

const at = (hh, mm, ss = 0, ms = 0) => Date.UTC(2025, 4, 14, hh, mm, ss, ms);

test('roundToMinute: whole seconds decide, milliseconds never do', () => {
  const cases = [
    // time, mode, expected
    [at(5, 12, 0, 400), Rounding.Up, at(5, 12)],
    [at(5, 12, 1), Rounding.Up, at(5, 13)],
    [at(5, 12, 0, 0), Rounding.Up, at(5, 12)],
    [at(5, 12, 59, 999), Rounding.Up, at(5, 13)],
    [at(5, 12, 29, 900), Rounding.Nearest, at(5, 12)],
    [at(5, 12, 30), Rounding.Nearest, at(5, 13)],
    [at(23, 59, 45), Rounding.Nearest, Date.UTC(2025, 4, 15, 0, 0)],
    [at(5, 12, 59, 999), Rounding.None, at(5, 12)],
    [at(5, 12, 29, 900), undefined, at(5, 12)], // Nearest by default
    [at(5, 12, 30), undefined, at(5, 13)],
    // Before 1970 the minute is still floored, not truncated towards zero.
    [Date.UTC(1969, 11, 31, 23, 59, 40), Rounding.Nearest, Date.UTC(1970, 0, 1)],
    [Date.UTC(1969, 11, 31, 23, 59, 10), Rounding.None, Date.UTC(1969, 11, 31, 23, 59)],
  ];
  for (const [time, mode, expected] of cases) {
    const got = roundToMinute(time, mode);
    assert.equal(got, expected, `${new Date(time).toISOString()} ${mode}: ${new Date(got).toISOString()}`);
    assert.ok(got % 60_000 === 0, "on a whole minute");
  }
  // A Date is read as its moment.
  assert.equal(roundToMinute(new Date(at(5, 12, 31)), Rounding.Nearest), at(5, 13));
  // Invalid moments pass through untouched.
  assert.ok(Number.isNaN(roundToMinute(NaN, Rounding.Up)));
  const invalid = new Date(NaN);
  assert.equal(roundToMinute(invalid, Rounding.Nearest), invalid);
  assert.equal(roundToMinute(null, Rounding.Nearest), null);
});

test('prayerTimesByMinute: the library unrounded, then rounded here; the caller keeps its mode', () => {
  const coordinates = new Coordinates(3.139, 101.6869);
  const date = new Date(2025, 2, 10, 12);
  for (const [preset, mode] of [['Singapore', Rounding.Up], ['MuslimWorldLeague', Rounding.Nearest]]) {
    const params = CalculationMethod[preset]();
    params.adjustments.isha = 2;
    const times = prayerTimesByMinute(coordinates, date, params);
    assert.equal(params.rounding, mode, 'the caller\'s record keeps its rounding');
    assert.equal(params.adjustments.isha, 2);

    const raw = CalculationMethod[preset]();
    raw.adjustments.isha = 2;
    raw.rounding = Rounding.None;
    const library = new PrayerTimes(coordinates, date, raw);
    for (const name of TIME_NAMES) {
      const t = library[name].getTime();
      const seconds = Math.floor((t % 60_000) / 1000);
      const floor = t - (t % 60_000);
      const step = mode === Rounding.Up ? (seconds > 0 ? 1 : 0) : (seconds >= 30 ? 1 : 0);
      assert.equal(times[name], floor + step * 60_000, `${preset} ${name}`);
    }
  }
  // Unset rounding counts as Nearest.
  const unset = CalculationMethod.MuslimWorldLeague();
  delete unset.rounding;
  const nearest = prayerTimesByMinute(coordinates, date, CalculationMethod.MuslimWorldLeague());
  assert.deepEqual(prayerTimesByMinute(coordinates, date, unset), nearest);
});

test('prayerTimesByMinute: where the sun does not set, Maghrib and Isha stay invalid', () => {
  // Tromsø at midsummer: the sun stays up all day.
  const times = prayerTimesByMinute(new Coordinates(69.65, 18.96), new Date(2025, 5, 21, 12), CalculationMethod.MuslimWorldLeague());
  assert.ok(Number.isNaN(times.maghrib));
  assert.ok(Number.isNaN(times.isha));
  assert.ok(Number.isNaN(times.sunrise));
  assert.ok(Number.isFinite(times.dhuhr));
  assert.equal(times.dhuhr % 60_000, 0);
});

test('library times: valid, allValid, adhanDate', () => {
  assert.equal(valid(new Date(Date.UTC(2025, 0, 1))), Date.UTC(2025, 0, 1));
  assert.equal(valid(1234), 1234);
  for (const bad of [new Date(NaN), NaN, null, undefined, Infinity]) assert.equal(valid(bad), null);
  const good = { fajr: 1, sunrise: 2, dhuhr: 3, asr: 4, maghrib: 5, isha: 6 };
  assert.equal(allValid(good), true);
  assert.equal(allValid({ ...good, isha: NaN }), false);
  assert.equal(allValid({ ...good, fajr: new Date(NaN) }), false);
  assert.equal(allValid(null), false);
  const d = adhanDate({ year: 2025, month: 3, day: 30 });
  assert.deepEqual([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()], [2025, 2, 30, 12]);
});
