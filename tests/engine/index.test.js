import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  skyAt, describe, effectiveMarkers, cityFromRow, makeWords, VERSION, loadCities, loadScenery,
  moonDay, MOON_PHASES, settingsForCountry, METHODS, LANDMARKS, automaticLandmark, dayOf, createSky,
  sceneryKey,
} from '../../sky/index.js';
import { unpackCatalogue } from '../../sky/core/cities.js';
import { sunLight, morningGoldenHour, eveningGoldenHour } from '../../sky/core/sun.js';
import { prayerTimes } from '../../sky/core/prayer.js';

const rows = unpackCatalogue(JSON.parse(readFileSync(new URL('../../sky/data/cities.json', import.meta.url), 'utf8')));
const city = (name, country) => cityFromRow(rows.find((r) => r[1].split('|')[0] === name && r[3] === country));
const istanbul = city('Istanbul', 'TR');
const cairo = city('Cairo', 'EG');
const MARCH_12 = Date.UTC(2025, 2, 12, 9, 0);
const MINUTE = 60_000;

test('the front door passes on what the pages need', () => {
  // The build writes the version from the project's own, its one source.
  const project = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  assert.equal(VERSION, project.match(/project\(lumeira VERSION (\d+\.\d+\.\d+)/)[1]);
  for (const f of [loadCities, loadScenery, moonDay, settingsForCountry, automaticLandmark, dayOf, makeWords, createSky]) {
    assert.equal(typeof f, 'function');
  }
  assert.ok(MOON_PHASES.length > 0 && METHODS.length > 0 && LANDMARKS.includes('pyramids'));
});

test('skyAt refuses a city off the globe, an unknown zone, a bad moment and an empty picture', () => {
  const place = 'A city needs a latitude (-90 to 90) and a longitude (-180 to 180)';
  const cases = [
    [{ city: { ...cairo, location: { latitude: 90.0001, longitude: 31 } }, moment: MARCH_12 }, place],
    [{ city: { ...cairo, location: { latitude: 30, longitude: -180.5 } }, moment: MARCH_12 }, place],
    [{ city: { ...cairo, location: { latitude: Number.NaN, longitude: 31 } }, moment: MARCH_12 }, place],
    [{ city: { ...cairo, location: undefined }, moment: MARCH_12 }, place],
    [{ city: undefined, moment: MARCH_12 }, place],
    [{ city: { ...cairo, timeZone: 'Mars/Olympus_Mons' }, moment: MARCH_12 }, 'Unknown time zone: Mars/Olympus_Mons'],
    [{ city: cairo, moment: new Date('not a date') }, 'A moment must be a valid Date'],
    [{ city: cairo, moment: Number.NaN }, 'A moment must be a valid Date'],
    [{ city: cairo }, 'A moment must be a valid Date'],
    [{ city: cairo, moment: MARCH_12, width: 0 }, 'The picture needs a width and a height'],
    [{ city: cairo, moment: MARCH_12, height: -1 }, 'The picture needs a width and a height'],
    [{ city: cairo, moment: MARCH_12, width: Number.NaN }, 'The picture needs a width and a height'],
  ];
  for (const [options, message] of cases) assert.throws(() => skyAt(options), { message }, message);
  // The edges themselves are fine, and a Date is as good as milliseconds.
  const edge = skyAt({ city: { ...cairo, location: { latitude: 90, longitude: -180 } }, moment: new Date(MARCH_12) });
  assert.equal(edge.moment, MARCH_12);
});

test('marker choices', () => {
  const cases = [
    [false, 'prayerTimes', 'sunriseAndSunset'],
    [false, undefined, 'sunriseAndSunset'],
    [true, undefined, 'prayerTimes'],
    [true, 'goldenHour', 'prayerTimes'],
    [false, 'goldenHour', 'goldenHour'],
    [true, 'sunriseAndSunset', 'sunriseAndSunset'],
    [false, 'skyOnly', 'skyOnly'],
    [true, 'skyOnly', 'skyOnly'],
  ];
  for (const [on, asked, used] of cases) assert.equal(effectiveMarkers(on, asked), used, `${on} ${asked}`);
});

test('without prayer times: real sunrise and sunset, and a Noon mark at the sun\'s noon', () => {
  // Istanbul's method moves Sunrise 7 minutes earlier and Maghrib 7 later than the sun.
  const on = skyAt({ city: istanbul, moment: MARCH_12, showPrayerTimes: true });
  const off = skyAt({ city: istanbul, moment: MARCH_12 });
  assert.equal(off.status.todayTimes.sunrise, off.sunDay.sunrise);
  assert.equal(off.status.todayTimes.maghrib, off.sunDay.sunset);
  assert.equal(on.status.todayTimes.sunrise, off.sunDay.sunrise - 7 * MINUTE);
  assert.equal(on.status.todayTimes.maghrib, off.sunDay.sunset + 7 * MINUTE);

  assert.deepEqual(off.options, {
    markers: 'sunriseAndSunset', showsAllTimes: false, reducesTransparency: false,
    marksNoon: true, noon: off.sunDay.noon, goldenHourEdges: [],
  });
  assert.deepEqual(off.overlay.marks.map((m) => m.prayer), ['sunrise', 'dhuhr', 'maghrib']);
  const words = makeWords('en', istanbul.timeZone, false);
  assert.deepEqual(off.overlay.labels.map((l) => words.labelTexts(l)[0]), ['Sunrise', 'Noon', 'Sunset']);
  const sunset = off.overlay.labels.find((l) => l.prayer === 'maghrib');
  const time = sunset.lines.find((l) => l.kind === 'time');
  assert.equal(time.time, off.sunDay.sunset);

  assert.equal(on.options.marksNoon, false);
  assert.equal(on.options.noon, null);
  assert.equal(on.overlay.marks.length, 6);
});

test('golden-hour markers: noon and the inner edges of the two golden hours, morning first', () => {
  const frame = skyAt({ city: cairo, moment: MARCH_12, markers: 'goldenHour' });
  const light = sunLight(cairo.location, frame.sunDay.noon);
  assert.equal(frame.options.markers, 'goldenHour');
  assert.equal(frame.options.noon, frame.sunDay.noon);
  assert.deepEqual(frame.options.goldenHourEdges, [
    morningGoldenHour(light, frame.sunDay.noon).end,
    eveningGoldenHour(light, frame.sunDay.noon).start,
  ]);
  assert.equal(frame.overlay.labels.filter((l) => l.isGoldenHour).length, 2);
  const kept = skyAt({ city: cairo, moment: MARCH_12, markers: 'skyOnly', showPrayerTimes: true });
  assert.equal(kept.options.markers, 'skyOnly');
  assert.equal(kept.overlay.marks.length, 0);
});

test('frame: defaults, the given size and safe area, the desert by default', () => {
  const frame = skyAt({ city: cairo, moment: MARCH_12, width: 800, height: 600, safeArea: { x: 0, y: 30, width: 800, height: 540 } });
  assert.deepEqual(Object.keys(frame).sort(), ['city', 'layout', 'moment', 'objects', 'options', 'overlay', 'scene', 'status', 'sunDay']);
  assert.equal(frame.layout.width, 800);
  assert.equal(frame.layout.height, 600);
  assert.equal(frame.scene.scenery.kind, 'desert');
  assert.ok(frame.overlay.labels.every((l) => l.top >= 30 && l.top + l.frame.height <= 570));
  assert.deepEqual(frame.status.todayTimes, prayerTimes(cairo.location, frame.status.today, settingsForCountry('EG'), cairo.timeZone));
});

test('a polar day and a polar night are pictures, not errors', () => {
  const svalbard = { ...cairo, name: 'Longyearbyen', countryCode: 'SJ', location: { latitude: 78.22, longitude: 15.65 }, timeZone: 'Arctic/Longyearbyen' };
  const summer = skyAt({ city: svalbard, moment: Date.UTC(2025, 5, 21, 22, 0) });
  assert.equal(summer.sunDay.kind, 'alwaysUp');
  assert.notEqual(summer.scene.sunAngleDegrees, null);
  const winter = skyAt({ city: svalbard, moment: Date.UTC(2025, 11, 21, 12, 0) });
  assert.equal(winter.sunDay.kind, 'alwaysDown');
  assert.equal(winter.overlay.sun, null);
});

test('describe: the light by the sun\'s altitude, the moon, the stressed label', () => {
  const frame = skyAt({ city: cairo, moment: MARCH_12, showPrayerTimes: true });
  const en = makeWords('en', cairo.timeZone, false);
  const ar = makeWords('ar', cairo.timeZone, false);
  const at = (altitude, changes = {}) => ({
    ...frame, scene: { ...frame.scene, sunAltitudeDegrees: altitude }, overlay: { ...frame.overlay, moon: null, ...changes },
  });
  const light = [[20, 'Daylight', 'نهار'], [6.1, 'Daylight', 'نهار'], [6, 'The sun is low', 'الشمس منخفضة'],
    [0.1, 'The sun is low', 'الشمس منخفضة'], [0, 'Twilight', 'شفق'], [-5.9, 'Twilight', 'شفق'], [-6, 'Night', 'ليل'],
    [-18, 'Night', 'ليل']];
  for (const [altitude, english, arabic] of light) {
    assert.equal(describe(at(altitude, { labels: [] }), en), english, `${altitude}`);
    assert.equal(describe(at(altitude, { labels: [] }), ar), arabic, `${altitude}`);
  }
  // At 11:00 in Cairo Dhuhr (12:05) is next.
  assert.equal(describe(at(40), en), 'Daylight, Dhuhr 12:05 1:05 left');
  assert.equal(describe(at(40, { moon: {} }), ar), 'نهار، القمر ظاهر، الظهر ١٢:٠٥ باقي ١:٠٥');
  assert.equal(describe(at(40, { moon: {} }), { language: 'fr', labelTexts: en.labelTexts }), 'Daylight, the moon is up, Dhuhr 12:05 1:05 left');
  // A day without times says nothing of labels.
  assert.equal(describe({ ...at(40), status: { ...frame.status, todayTimes: null } }, en), 'Daylight');
});

test('the scenery key: id (else name), country, region and choice', () => {
  assert.equal(sceneryKey({ city: cairo, scene: 'automatic' }), '360630|EG|11|automatic');
  assert.equal(sceneryKey({ city: { name: 'Somewhere', countryCode: 'XX', region: null }, scene: 'sea' }), 'Somewhere|XX||sea');
  assert.equal(sceneryKey({ city: null, scene: 'sea' }), null);
});
