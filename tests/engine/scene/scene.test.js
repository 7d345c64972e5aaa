import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DESERT, makeScene, groundOf, hoursFromNoon, eastShare, sunAngle, roundHalfAway, twilightGlows,
} from '../../../sky/scene/scene.js';
import { appearance, twilightGlowAlpha } from '../../../sky/scene/palette.js';
import { arcRadiusYDesign, makeLayout } from '../../../sky/scene/layout.js';
import { sunAltitude, sunCoordinates, sunDay, pathAngle, HORIZON_ALTITUDE } from '../../../sky/core/sun.js';
import { prayerTimes, settingsForCountry } from '../../../sky/core/prayer.js';
import { fromZoned } from '../../../sky/core/time.js';

const HOUR = 3_600_000;
const MINUTE = 60_000;
const near = (actual, expected, what, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);

test('rounding halves away from zero, never to minus zero', () => {
  for (const [x, r] of [[2.5, 3], [-2.5, -3], [-0.4, 0], [0.4, 0], [-0, 0], [0.49999999999999994, 0], [1.5, 2], [-1.49, -1], [7, 7]]) {
    assert.ok(Object.is(roundHalfAway(x), r), `roundHalfAway(${x}) is ${roundHalfAway(x)}, not ${r}`);
  }
});

test('hours from noon fold into −12 up to +12, and the east share follows them', () => {
  const noon = Date.UTC(2025, 5, 21, 10, 0);
  for (const [offsetHours, hours, share] of [
    [0, 0, 0], [-11, -11, 1], [-11.5, -11.5, 0.75], [-12, -12, 0.5], [12, -12, 0.5], [13, -11, 1],
    [11.5, 11.5, 0.25], [11, 11, 0], [10.99, 10.99, 0], [-5, -5, 1], [5, 5, 0], [-0.01, -0.01, 1],
    [36, -12, 0.5], [-30, -6, 1], [24 * 400 + 1, 1, 0],
  ]) {
    const moment = noon + offsetHours * HOUR;
    near(hoursFromNoon(moment, noon), hours, `hours at ${offsetHours}`, 1e-9);
    near(eastShare(moment, noon), share, `share at ${offsetHours}`, 1e-9);
  }
});

test('the ground under each scenery', () => {
  for (const [scenery, ground] of [
    [DESERT, 'land'], [{ kind: 'sea' }, 'sea'], [{ kind: 'oldCity' }, 'land'],
    [{ kind: 'landmark', landmark: { name: 'alexandria', standsByWater: true } }, 'sea'],
    [{ kind: 'landmark', landmark: { name: 'pyramids', standsByWater: false } }, 'land'],
  ]) {
    assert.equal(groundOf(scenery), ground, JSON.stringify(scenery));
  }
});

test('sun angle on a day that rises and sets, with the sun well up', () => {
  const sunrise = Date.UTC(2025, 2, 20, 4, 0);
  const day = { kind: 'risesAndSets', noon: sunrise + 6 * HOUR, noonAltitudeDegrees: 60, sunrise, sunset: sunrise + 12 * HOUR };
  const times = { sunrise: sunrise + 10 * MINUTE, maghrib: sunrise + 12 * HOUR + 10 * MINUTE };
  const at = (angle, from = sunrise) => from + (angle / 180) * 12 * HOUR;
  // A 72-point sun on a 350-point arc can dip asin(36 ÷ 350) ≈ 5.904 degrees and still show.
  // The sun is given as 20 degrees up, where the clock alone places it.
  for (const [moment, withTimes, angle] of [
    [times.sunrise, true, 0], [at(90, times.sunrise), true, 90], [times.maghrib, true, 180],
    [at(-5.9, times.sunrise), true, -5.9], [at(-5.91, times.sunrise), true, null],
    [at(185.9, times.sunrise), true, 185.9], [at(185.91, times.sunrise), true, null],
    [sunrise, false, 0], [sunrise, true, -2.5], [at(-20), false, null],
  ]) {
    const result = sunAngle(moment, day, withTimes ? times : null, 350, 72, 20);
    if (angle === null) assert.equal(result, null, `angle ${new Date(moment).toISOString()}`);
    else near(result, angle, `angle ${new Date(moment).toISOString()}`, 1e-9);
  }
  // A taller arc lets less of the disc dip.
  assert.equal(sunAngle(at(-5), day, null, 470, 72, 20), null);
  near(sunAngle(at(-4.3), day, null, 470, 72, 20), -4.3, 'tall arc');
  assert.equal(sunAngle(sunrise, { ...day, sunset: sunrise }, null, 350, 72, 20), null, 'a day of no length');
});

test('a low sun rises and sets with the real sun, and a high one keeps to the clock', () => {
  const cities = [
    // Maghrib 4.5 degrees below the horizon: 18:35 on 2026-03-21, twenty minutes after sunset.
    ['Tehran', { latitude: 35.6892, longitude: 51.3890 }, 'Asia/Tehran', 'IR', [2026, 3, 21]],
    ['Cairo', CAIRO, 'Africa/Cairo', 'EG', [2025, 3, 12]],
    // Turkey's Maghrib is seven minutes after sunset; Indonesia's a degree below, plus two.
    ['Istanbul', { latitude: 41.0082, longitude: 28.9784 }, 'Europe/Istanbul', 'TR', [2025, 12, 21]],
    ['Jakarta', { latitude: -6.2088, longitude: 106.8456 }, 'Asia/Jakarta', 'ID', [2025, 6, 21]],
    // The first day the sun clears the horizon after the polar night.
    ['Tromsø', { latitude: 69.6496, longitude: 18.957 }, 'Europe/Oslo', 'NO', [2026, 1, 16]],
  ];
  for (const [name, location, zone, country, [y, m, d]] of cities) {
    const times = prayerTimes(location, { year: y, month: m, day: d }, settingsForCountry(country), zone);
    const sd = sunDay(location, { year: y, month: m, day: d }, zone);
    const scene = (moment) => makeScene(location, zone, moment, times);
    // The disc's centre over the horizon, in arc units.
    const height = (s) => (s.sunAngleDegrees === null ? null : s.arcRadiusYDesign * Math.sin((s.sunAngleDegrees * Math.PI) / 180));
    // Around sunrise and sunset, part of the disc shows exactly while the real sun's top
    // edge is over the horizon.
    for (const crossing of [sd.sunrise, sd.sunset]) {
      for (let moment = crossing - 30 * MINUTE; moment <= crossing + 30 * MINUTE; moment += MINUTE) {
        const s = scene(moment);
        const up = sunAltitude(location, moment) > HORIZON_ALTITUDE;
        assert.equal(s.sunAngleDegrees !== null, up, `${name} ${new Date(moment).toISOString()}`);
      }
    }
    // Through the afternoon and evening the disc only goes down.
    let last = Infinity;
    for (let moment = (times.sunrise + times.maghrib) / 2; moment <= times.maghrib + 20 * MINUTE; moment += MINUTE) {
      const s = scene(moment);
      const h = height(s);
      if (h === null) continue;
      assert.ok(h <= last + 1e-6, `${name} ${new Date(moment).toISOString()}: ${h} after ${last}`);
      last = h;
    }
    // Where the sun is more than 6 degrees up, the clock places it, on each prayer's mark.
    for (const moment of [times.dhuhr, times.asr].filter((t) => t !== null && sunAltitude(location, t) > 6)) {
      near(scene(moment).sunAngleDegrees, pathAngle(moment, times.sunrise, times.maghrib), `${name} on its mark`, 0.005);
    }
  }
  // The frame reported: in Tehran at 18:34 the sun is 3.5 degrees down and not drawn.
  const tehran = { latitude: 35.6892, longitude: 51.3890 };
  const late = makeScene(tehran, 'Asia/Tehran', fromZoned('Asia/Tehran', 2026, 3, 21, 18, 34),
    prayerTimes(tehran, { year: 2026, month: 3, day: 21 }, settingsForCountry('IR'), 'Asia/Tehran'));
  assert.ok(late.sunAltitudeDegrees < -3);
  assert.equal(late.sunAngleDegrees, null);
});

test('sun angle on days that stay up or down', () => {
  const noon = Date.UTC(2025, 5, 21, 10, 30);
  const up = { kind: 'alwaysUp', noon, noonAltitudeDegrees: 43 };
  const times = { sunrise: noon - 5 * HOUR, maghrib: noon + 5 * HOUR }; // not used on such a day
  for (const [hours, angle] of [[0, 90], [6, 135], [-6, 45], [-12, 0], [11.9, 179.25], [12, 0]]) {
    near(sunAngle(noon + hours * HOUR, up, times, 350, 72), angle, `always up at ${hours} h`);
  }
  assert.equal(sunAngle(noon, { kind: 'alwaysDown', noon, noonAltitudeDegrees: -3 }, null, 350, 72), null);
});

const CAIRO = { latitude: 30.0444, longitude: 31.2357 };
const egypt = settingsForCountry('EG');

test('a scene in Cairo: rounding order and the prayer sunrise', () => {
  const day = { year: 2025, month: 6, day: 21 };
  const times = prayerTimes(CAIRO, day, egypt, 'Africa/Cairo');
  const sd = sunDay(CAIRO, day, 'Africa/Cairo');
  const cases = [
    times.sunrise, times.sunrise - 3 * MINUTE, times.dhuhr + 2 * HOUR, times.maghrib + 40 * MINUTE,
    fromZoned('Africa/Cairo', 2025, 6, 21, 0, 30), fromZoned('Africa/Cairo', 2025, 6, 21, 23, 45),
  ];
  for (const moment of cases) {
    const what = new Date(moment).toISOString();
    const scene = makeScene(CAIRO, 'Africa/Cairo', moment, times);
    const altitude = sunAltitude(CAIRO, moment);
    assert.deepEqual(scene.appearance, appearance(altitude), `${what}: the look from the unrounded altitude`);
    assert.equal(scene.sunAltitudeDegrees, roundHalfAway(Math.min(20, Math.max(-18, altitude)) * 10) / 10, what);
    const glow = twilightGlowAlpha(altitude);
    near(scene.eastGlowAlpha + scene.westGlowAlpha, glow, `${what}: glow split`, 0.0011);
    assert.equal(scene.arcRadiusYDesign, arcRadiusYDesign(sd.noonAltitudeDegrees));
    assert.deepEqual(scene.sunDay, sd);
    assert.equal(scene.facesNorth, false);
    assert.equal(scene.scenery, DESERT);
    for (const f of ['eastGlowAlpha', 'westGlowAlpha']) {
      assert.ok(!Object.is(scene[f], -0), `${what}: ${f} is not minus zero`);
      assert.equal(Math.round(scene[f] * 1000) / 1000, scene[f], `${what}: ${f} to 0.001`);
    }
  }
  assert.equal(arcRadiusYDesign(sd.noonAltitudeDegrees), 470, 'a summer noon sun in Cairo is high');
  // Just after sunrise part of the disc shows (a 72-point disc under a 470-point arc is
  // gone asin(36 ÷ 470) ≈ 4.39 degrees below its end); three minutes before, none does.
  const rising = makeScene(CAIRO, 'Africa/Cairo', times.sunrise + 2 * MINUTE, times).sunAngleDegrees;
  assert.ok(rising > -4.39 && rising < 0, `just after sunrise: ${rising}`);
  const early = makeScene(CAIRO, 'Africa/Cairo', times.sunrise - 3 * MINUTE, times);
  assert.equal(early.sunAngleDegrees, null, 'just before sunrise');
  assert.equal(early.eastGlowAlpha > 0 && early.westGlowAlpha === 0, true, 'morning glow in the east');
  const evening = makeScene(CAIRO, 'Africa/Cairo', times.maghrib + 40 * MINUTE, times);
  assert.equal(evening.sunAngleDegrees, null, 'set well below the horizon');
  assert.ok(evening.westGlowAlpha > 0.3 && evening.eastGlowAlpha === 0, 'evening glow in the west');
  const midnight = makeScene(CAIRO, 'Africa/Cairo', fromZoned('Africa/Cairo', 2025, 6, 21, 0, 30), times);
  assert.equal(midnight.sunAltitudeDegrees, -18, 'clamped at night');
  assert.equal(midnight.eastGlowAlpha, 0);
  const afternoon = makeScene(CAIRO, 'Africa/Cairo', times.dhuhr + 2 * HOUR, times, { kind: 'sea' });
  assert.equal(afternoon.sunAltitudeDegrees, 20, 'clamped by day');
  assert.ok(afternoon.sunAngleDegrees > 90 && afternoon.sunAngleDegrees < 135);
  assert.equal(Math.round(afternoon.sunAngleDegrees * 100) / 100, afternoon.sunAngleDegrees, 'angle to 0.01');
  assert.deepEqual(afternoon.scenery, { kind: 'sea' });
  // Without prayer times the sun's day's own sunrise and sunset are the ends.
  const later = times.dhuhr + 2 * HOUR;
  near(makeScene(CAIRO, 'Africa/Cairo', later, null).sunAngleDegrees, pathAngle(later, sd.sunrise, sd.sunset), 'sun day ends', 0.005);
});

test('which way the picture faces', () => {
  const moment = Date.UTC(2025, 2, 20, 12);
  assert.equal(makeScene({ latitude: -0.0001, longitude: 10 }, 'Etc/UTC', moment).facesNorth, true);
  assert.equal(makeScene({ latitude: 0, longitude: 10 }, 'Etc/UTC', moment).facesNorth, false);
  assert.equal(makeScene({ latitude: -33.87, longitude: 151.21 }, 'Australia/Sydney', moment).facesNorth, true);
});

test('polar days: always up and always down', () => {
  const TROMSO = { latitude: 69.6496, longitude: 18.956 };
  const summer = sunDay(TROMSO, { year: 2025, month: 6, day: 21 }, 'Europe/Oslo');
  assert.equal(summer.kind, 'alwaysUp');
  assert.equal(makeScene(TROMSO, 'Europe/Oslo', summer.noon, null).sunAngleDegrees, 90);
  assert.equal(makeScene(TROMSO, 'Europe/Oslo', summer.noon + 6 * HOUR, null).sunAngleDegrees, 135);
  const winter = makeScene(TROMSO, 'Europe/Oslo', fromZoned('Europe/Oslo', 2025, 12, 21, 12, 0), null);
  assert.equal(winter.sunDay.kind, 'alwaysDown');
  assert.equal(winter.sunAngleDegrees, null);
  assert.equal(winter.arcRadiusYDesign, 350);
  assert.equal(summer.kind === 'alwaysUp' && makeScene(TROMSO, 'Europe/Oslo', summer.noon, null).glowUnderSun, null);
});

test('in the polar night the twilight glow stands under the sun, not at an end of the arc', () => {
  const TROMSO = { latitude: 69.6496, longitude: 18.956 };
  const layout = makeLayout(1440, 900, 350);
  const cases = [
    // Tromsø, 2025-12-15: time, the glow's centre x on a 1440-point screen (±3), which is
    // 720 + 6 points a degree of azimuth from due south
    [[9, 30], 542], // the sun at 150° azimuth, 5° down
    [[11, 45], 728], // 181°, 2.3° down
    [[14, 0], 913], // 212°, 5.7° down
  ];
  for (const [[h, m], x] of cases) {
    const moment = fromZoned('Europe/Oslo', 2025, 12, 15, h, m);
    const scene = makeScene(TROMSO, 'Europe/Oslo', moment, null);
    const { altitudeDegrees, azimuthDegrees } = sunCoordinates(TROMSO, moment);
    const what = `${h}:${m}`;
    assert.equal(scene.sunDay.kind, 'alwaysDown', what);
    assert.deepEqual([scene.eastGlowAlpha, scene.westGlowAlpha], [0, 0], what);
    near(scene.glowUnderSun.alpha, twilightGlowAlpha(altitudeDegrees), `${what} strength`, 0.0006);
    near(scene.glowUnderSun.azimuthDegrees, azimuthDegrees, `${what} azimuth`, 0.05);
    assert.ok(scene.glowUnderSun.alpha > 0.3, `${what}: a strong glow`);
    const glows = twilightGlows(scene, layout);
    assert.deepEqual(glows.map((g) => g.alpha), [0, 0, scene.glowUnderSun.alpha]);
    near(glows[2].centre.x, x, `${what} centre`, 3);
    assert.equal(glows[2].centre.y, 700, `${what} on the horizon`);
  }
  // Facing north (south of the equator) east is on the right; beyond the window's edge the
  // glow stays at the edge.
  const glowAt = (azimuthDegrees, facesNorth) => twilightGlows(
    { eastGlowAlpha: 0, westGlowAlpha: 0, glowUnderSun: { alpha: 0.4, azimuthDegrees }, facesNorth }, layout)[2].centre.x;
  assert.deepEqual([30, 0, 330].map((a) => glowAt(a, true)), [900, 720, 540]);
  assert.deepEqual([150, 180, 210, 20, 340].map((a) => glowAt(a, false)), [540, 720, 900, 0, 1440]);
  // Other days keep the glow at the ends.
  const cairo = makeScene(CAIRO, 'Africa/Cairo', fromZoned('Africa/Cairo', 2025, 6, 21, 20, 0), null);
  assert.equal(cairo.glowUnderSun, null);
  assert.equal(twilightGlows(cairo, layout).length, 2);
});
