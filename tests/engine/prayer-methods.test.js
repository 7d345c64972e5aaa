// Every method of the table against the prayer-time library itself: the library's own
// unrounded times for the preset (plus the engine's extra minutes), rounded here by the
// engine's rule, must equal the engine's times to the millisecond, every day of a year.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { METHODS, methodParameters, prayerTimes, PRAYERS } from '../../sky/core/prayer.js';
import {
  CalculationMethod, Coordinates, HighLatitudeRule, Madhab, PrayerTimes, Rounding,
} from '../../sky/vendor/adhan.js';

// The method table, restated: library preset, the engine's own angles where it builds on
// the empty preset, the engine's extra minutes and the rounding.
const TABLE = {
  muslimWorldLeague: { preset: 'MuslimWorldLeague', rounding: 'nearest' },
  egyptian: { preset: 'Egyptian', extra: { dhuhr: -1 }, rounding: 'nearest' },
  karachi: { preset: 'Karachi', rounding: 'nearest' },
  ummAlQura: { preset: 'UmmAlQura', rounding: 'nearest' },
  dubai: { preset: 'Dubai', rounding: 'nearest' },
  moonsightingCommittee: { preset: 'MoonsightingCommittee', rounding: 'nearest' },
  northAmerica: { preset: 'NorthAmerica', rounding: 'nearest' },
  kuwait: { preset: 'Kuwait', rounding: 'nearest' },
  qatar: { preset: 'Qatar', rounding: 'nearest' },
  singapore: { preset: 'Singapore', rounding: 'up' },
  tehran: { preset: 'Tehran', rounding: 'nearest' },
  turkey: { preset: 'Turkey', rounding: 'nearest' },
  kemenag: {
    preset: 'Other', angles: { fajrAngle: 20, ishaAngle: 18, maghribAngle: 1 }, rounding: 'up',
    extra: { fajr: 2, sunrise: -3, dhuhr: 3, asr: 2, maghrib: 2, isha: 2 },
  },
  jakim: {
    preset: 'Other', angles: { fajrAngle: 18, ishaAngle: 18 }, rounding: 'nearest',
    extra: { fajr: 2, dhuhr: 2, asr: 2, maghrib: 2, isha: 2 },
  },
};

const CITIES = [
  ['Makkah', 21.4225, 39.8262, 'Asia/Riyadh'],
  ['Cairo', 30.0444, 31.2357, 'Africa/Cairo'],
  ['Istanbul', 41.0082, 28.9784, 'Europe/Istanbul'],
  ['Jakarta', -6.2088, 106.8456, 'Asia/Jakarta'],
  ['New York', 40.7128, -74.006, 'America/New_York'],
  ['London', 51.5074, -0.1278, 'Europe/London'], // seventh of the night
  ['Punta Arenas', -53.1638, -70.9171, 'America/Punta_Arenas'], // southern high latitude
  ['Tromsø', 69.6496, 18.956, 'Europe/Oslo'], // days without times
];

/** Whole seconds decide: `up` adds a minute past :00, `nearest` from :30; ms never count. */
function byTheRule(ms, rounding) {
  const date = new Date(ms);
  const seconds = date.getUTCSeconds();
  date.setUTCSeconds(0, 0);
  const add = rounding === 'up' ? seconds > 0 : seconds >= 30;
  return date.getTime() + (add ? 60_000 : 0);
}

function libraryDay(method, latitude, longitude, y, m, d, madhab) {
  const row = TABLE[method];
  const params = CalculationMethod[row.preset]();
  Object.assign(params, row.angles ?? {});
  for (const [name, minutes] of Object.entries(row.extra ?? {})) params.adjustments[name] += minutes;
  params.rounding = Rounding.None;
  params.madhab = madhab;
  params.highLatitudeRule = Math.abs(latitude) > 48 ? HighLatitudeRule.SeventhOfTheNight : HighLatitudeRule.MiddleOfTheNight;
  const times = new PrayerTimes(new Coordinates(latitude, longitude), new Date(y, m - 1, d, 12), params);
  const out = {};
  for (const name of PRAYERS) {
    const ms = times[name].getTime();
    if (!Number.isFinite(ms)) return null;
    out[name] = byTheRule(ms, row.rounding);
  }
  // Near the polar night the library can put Asr outside the afternoon (after Maghrib, or
  // before Dhuhr): the engine then has no Asr that day.
  if (!(out.dhuhr < out.asr && out.asr < out.maghrib)) out.asr = null;
  return out;
}

test('the table restated here covers every method, in order', () => {
  assert.deepEqual(Object.keys(TABLE), [...METHODS]);
});

for (const method of METHODS) {
  test(`${method}: the library's own times, rounded by the engine's rule, a whole year`, () => {
    let compared = 0;
    let none = 0;
    for (const [city, latitude, longitude, zone] of CITIES) {
      const start = Date.UTC(2025, 0, 1);
      for (let i = 0; i < 365; i++) {
        const date = new Date(start + i * 86_400_000);
        const [y, m, d] = [date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate()];
        // Both Asr schools over the year: the standard on even days, Hanafi on odd ones.
        const hanafi = i % 2 === 1;
        const expected = libraryDay(method, latitude, longitude, y, m, d, hanafi ? Madhab.Hanafi : Madhab.Shafi);
        const settings = { method, asrSchool: hanafi ? 'hanafi' : 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0 };
        const got = prayerTimes({ latitude, longitude }, { year: y, month: m, day: d }, settings, zone);
        if (expected === null) {
          assert.equal(got, null, `${city} ${y}-${m}-${d}`);
          none++;
          continue;
        }
        assert.ok(got, `${city} ${y}-${m}-${d} has times`);
        for (const name of PRAYERS) {
          assert.equal(got[name], expected[name], `${city} ${y}-${m}-${d} ${name}`);
        }
        compared++;
      }
    }
    assert.ok(compared > 7 * 365 - 10, `${compared} days compared`);
    assert.ok(none > 0, 'the Arctic gives days without times');
  });
}
