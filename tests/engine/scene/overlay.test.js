import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  NAVY, PAPER, AMBER, STUB_ANGLE, LABEL_WIDTH, LINE_STYLES, makeOverlay, markedEvents, goldenHourEdges,
  markAngle, labelLines, inwardNormal, place, labelColours, markColour, separate, samplePoints,
  worstRatio, arcPoints, labelHeight, labelFrame, nearDisc, LEAST_TYPE_SIZE, labelScale,
} from '../../../sky/scene/overlay.js';
import { DESERT, makeScene, groundOf } from '../../../sky/scene/scene.js';
import { makeLayout, pointOnArc, rect } from '../../../sky/scene/layout.js';
import { appearance } from '../../../sky/scene/palette.js';
import { backdrop } from '../../../sky/scene/contrast.js';
import { landmarkShapes, scenery } from '../../../sky/scene/landmark.js';
import { hex, equal, ratio } from '../../../sky/scene/colour.js';
import { groundTopY, landY, outline } from '../../../sky/scene/ground.js';
import { prayerStatus, settingsForCountry, withRealSunriseAndSunset } from '../../../sky/core/prayer.js';
import { sunDay, sunLight, morningGoldenHour, eveningGoldenHour } from '../../../sky/core/sun.js';
import { skyObjects } from '../../../sky/core/objects.js';
import { distanceToSegment } from '../../../sky/scene/starfield.js';
import { dayOf, fromZoned, zoned } from '../../../sky/core/time.js';
import { makeWords } from '../../../sky/paint/words.js';

const MINUTE = 60_000;
const near = (actual, expected, what, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);
const nearPoint = (p, q, what, tolerance = 1e-9) => {
  near(p.x, q.x, `${what} x`, tolerance);
  near(p.y, q.y, `${what} y`, tolerance);
};
const kinds = (label) => label.lines.map((l) => l.kind).join(',');
const lengthOf = (mark) => Math.hypot(mark.end.x - mark.start.x, mark.end.y - mark.start.y);
const nameOf = (colour) => (equal(colour, NAVY) ? 'NAVY' : equal(colour, PAPER) ? 'PAPER' : equal(colour, AMBER) ? 'AMBER' : 'other');

const CAIRO = { location: { latitude: 30.0444, longitude: 31.2357 }, zone: 'Africa/Cairo', country: 'EG' };

/** Everything for one real picture: status, scene, layout and overlay. */
function picture(city, [year, month, day, hour, minute = 0], {
  width = 1440, height = 900, safeArea = rect(0, 0, width, height), options = {}, scenery = DESERT, objects = true,
  moment = fromZoned(city.zone, year, month, day, hour, minute),
} = {}) {
  const status = prayerStatus(moment, city.location, city.zone, settingsForCountry(city.country));
  const scene = makeScene(city.location, city.zone, moment, status.todayTimes, scenery);
  const layout = makeLayout(width, height, scene.arcRadiusYDesign, scene.facesNorth, groundOf(scenery));
  const objs = objects ? skyObjects(city.location, moment) : null;
  const overlay = makeOverlay(scene, status, moment, layout, safeArea, options, objs);
  return { moment, status, scene, layout, overlay, safeArea };
}

/** A scene record at a sun altitude, for cases that need exact numbers. */
function sceneAt(altitude, { angle = 90, east = 0, west = 0, radius = 350 } = {}) {
  return {
    appearance: appearance(altitude), arcRadiusYDesign: radius, sunAngleDegrees: angle, eastGlowAlpha: east,
    westGlowAlpha: west, sunAltitudeDegrees: altitude, scenery: DESERT, facesNorth: false,
  };
}

test('colours, sizes and line styles', () => {
  assert.deepEqual([NAVY, PAPER, AMBER], [hex(0x0a1c33), hex(0xf4f1ea), hex(0xf2b56b)]);
  assert.equal(STUB_ANGLE, 15);
  assert.equal(LABEL_WIDTH, 120);
  assert.deepEqual(
    Object.entries(LINE_STYLES).map(([k, s]) => [k, s.size, s.lineHeight, s.weight]),
    [['name', 14, 20, 500], ['quietName', 13, 18, 400], ['time', 13, 18, 400], ['timeLeft', 13, 18, 600], ['now', 12, 18, 400]],
  );
  assert.equal(LINE_STYLES.name.stressedWeight, 600);
  assert.equal(labelHeight([{ kind: 'name' }, { kind: 'time' }, { kind: 'timeLeft' }], 1), 56);
  assert.equal(labelHeight([{ kind: 'quietName' }], 0.5), 9);
  assert.deepEqual(labelFrame({ centreX: 100, top: 10, width: 60, lines: [{ kind: 'name' }], scale: 0.5 }), rect(70, 10, 60, 10));
});

test('arc points, the inward normal and the nine samples', () => {
  const layout = makeLayout(1440, 900, 350);
  const sky = arcPoints(layout, 0, 180);
  assert.equal(sky.length, 181);
  nearPoint(sky[0], { x: 160, y: 700 }, 'east end');
  nearPoint(sky[90], { x: 720, y: 350 }, 'top');
  assert.equal(arcPoints(layout, -15, 0).length, 16);

  const mirrored = makeLayout(1440, 900, 350, true);
  for (const [l, angle, normal] of [
    [layout, 90, { x: 0, y: 1 }], [layout, 0, { x: 1, y: 0 }], [layout, 180, { x: -1, y: 0 }],
    [mirrored, 0, { x: -1, y: 0 }], [mirrored, 90, { x: 0, y: 1 }], [mirrored, 180, { x: 1, y: 0 }],
    [{ ...layout, radiusX: 0, radiusY: 0 }, 45, { x: 0, y: 1 }],
  ]) {
    const n = inwardNormal(angle, l);
    nearPoint({ x: n.dx, y: n.dy }, normal, `normal at ${angle}${l.isMirrored ? ' mirrored' : ''}`);
  }
  // Off the axes it is a unit vector pointing into the arc.
  const n = inwardNormal(30, layout);
  near(Math.hypot(n.dx, n.dy), 1, 'unit');
  assert.ok(n.dx > 0 && n.dy > 0);

  const points = samplePoints(rect(100, 200, 120, 56));
  assert.deepEqual(points.map((p) => [p.x, p.y]), [
    [124, 202], [160, 202], [196, 202], [124, 228], [160, 228], [196, 228], [124, 254], [160, 254], [196, 254],
  ]);
  assert.equal(worstRatio(NAVY, []), 21);
  near(worstRatio(PAPER, [NAVY, hex(0xffffff)]), 1.128, 'worst of two', 0.001);
});

test('mark angles and label lines', () => {
  const times = { sunrise: Date.UTC(2025, 0, 1, 5), maghrib: Date.UTC(2025, 0, 1, 17) };
  for (const [prayer, time, angle] of [
    ['fajr', 0, -15], ['sunrise', 123, 0], ['maghrib', 0, 180], ['isha', 0, 195],
    ['dhuhr', Date.UTC(2025, 0, 1, 11), 90], ['asr', Date.UTC(2025, 0, 1, 14), 135],
  ]) {
    assert.equal(markAngle(prayer, time, times), angle, prayer);
  }
  assert.equal(markAngle('dhuhr', 0, { sunrise: 5, maghrib: 5 }), null, 'a day without length');

  const event = { prayer: 'isha', time: 1_000_000, isApproximate: true };
  assert.deepEqual(labelLines(event, 'normal', 0), [{ kind: 'name' }, { kind: 'time', time: 1_000_000, isApproximate: true }]);
  assert.deepEqual(labelLines(event, 'next', 1_000_000 - 61_000).at(-1), { kind: 'timeLeft', minutes: 2 });
  assert.deepEqual(labelLines(event, 'now', 1_000_000).at(-1), { kind: 'now' });
});

test('events to mark and which one is stressed', () => {
  const at = (hour, minute = 0) => picture(CAIRO, [2025, 6, 10, hour, minute], { objects: false });
  const statesOf = (p, markers, marksNoon = false, noon = null) =>
    markedEvents(p.status, markers, p.moment, marksNoon, noon).map(({ event, state }) => `${event.prayer}:${state}`).join(' ');

  const ten = at(10);
  assert.equal(statesOf(ten, 'prayerTimes'), 'fajr:normal sunrise:normal dhuhr:next asr:normal maghrib:normal isha:normal');
  assert.deepEqual(statesOf(ten, 'skyOnly'), '');
  const times = ten.status.todayTimes;

  // Five minutes after Asr it is the prayer happening now; between Fajr and Sunrise the
  // stressed event is Sunrise.
  const asr = zoned(times.asr, CAIRO.zone);
  assert.match(statesOf(at(asr.hour, asr.minute + 5), 'prayerTimes'), /asr:now/);
  const fajr = zoned(times.fajr, CAIRO.zone);
  assert.match(statesOf(at(fajr.hour, fajr.minute + 30), 'prayerTimes'), /sunrise:next/);

  // Sun events: the next of Sunrise and Maghrib, nothing after sunset; Noon sorted between.
  assert.equal(statesOf(at(4), 'sunriseAndSunset'), 'sunrise:next maghrib:normal');
  assert.equal(statesOf(ten, 'goldenHour'), 'sunrise:normal maghrib:next');
  assert.equal(statesOf(at(21), 'sunriseAndSunset'), 'sunrise:normal maghrib:normal');
  const noon = times.dhuhr - 90_000;
  const withNoon = markedEvents(ten.status, 'sunriseAndSunset', ten.moment, true, noon);
  assert.deepEqual(withNoon.map(({ event }) => event.prayer), ['sunrise', 'dhuhr', 'maghrib']);
  assert.deepEqual(withNoon[1].event, { prayer: 'dhuhr', time: noon, isApproximate: false });
  assert.equal(markedEvents(ten.status, 'sunriseAndSunset', ten.moment, true, null)[1].event.time, times.dhuhr);
  assert.equal(markedEvents(ten.status, 'sunriseAndSunset', ten.moment, false, noon).length, 2);

  // No times (polar day): nothing to mark.
  const tromso = { location: { latitude: 69.65, longitude: 18.96 }, zone: 'Europe/Oslo', country: 'NO' };
  const polar = picture(tromso, [2025, 6, 21, 12]);
  assert.equal(polar.status.todayTimes, null);
  assert.deepEqual(markedEvents(polar.status, 'prayerTimes', polar.moment), []);
  assert.deepEqual(polar.overlay.marks, []);
  assert.deepEqual(polar.overlay.labels, []);
  assert.equal(polar.overlay.skyPath.length, 181);

  // A day without an Asr (Tromsø, 2026-01-16: the library's Asr is after Maghrib): no Asr
  // mark, and after Maghrib the stressed event is Maghrib, never the missing Asr.
  for (const [hour, minute, states] of [
    [12, 0, 'fajr:normal sunrise:normal dhuhr:now maghrib:normal isha:normal'],
    [12, 38, 'fajr:normal sunrise:normal dhuhr:normal maghrib:now isha:normal'],
    [12, 45, 'fajr:normal sunrise:normal dhuhr:normal maghrib:now isha:normal'],
  ]) {
    const p = picture(tromso, [2026, 1, 16, hour, minute]);
    assert.equal(statesOf(p, 'prayerTimes'), states, `${hour}:${minute}`);
    assert.deepEqual(p.overlay.marks.map((m) => m.prayer), ['fajr', 'sunrise', 'dhuhr', 'maghrib', 'isha'], `${hour}:${minute}`);
  }
});

test('golden-hour edges strictly inside the day', () => {
  const times = { sunrise: 1000, maghrib: 9000 };
  assert.deepEqual(goldenHourEdges([1000, 1001, 8999, 9000], times), [
    { prayer: 'asr', time: 1001, isApproximate: false }, { prayer: 'asr', time: 8999, isApproximate: false },
  ]);
  assert.deepEqual(goldenHourEdges([], times), []);
  assert.deepEqual(goldenHourEdges([5000], null), []);
});

test('sky only: sun, moon, stars and landmark, but no paths, marks or labels', async () => {
  const pyramids = await scenery('automatic', { id: 360630, countryCode: 'EG', region: '11', location: CAIRO.location });
  const dusk = picture(CAIRO, [2025, 6, 10, 19, 50], { options: { markers: 'skyOnly' }, scenery: pyramids });
  const o = dusk.overlay;
  assert.equal(o.skyPath, null);
  assert.equal(o.landPaths, null);
  assert.deepEqual([o.marks, o.labels], [[], []]);
  assert.ok(o.sun, 'the setting sun is drawn');
  assert.ok(o.moon, 'the moon is up');
  const shapes = landmarkShapes(dusk.scene, dusk.layout);
  assert.ok(shapes.length > 100);
  assert.deepEqual(o.landmark, shapes.map((shape) => shape.outline));
  assert.deepEqual(o.landmarkColours, shapes.map((shape) => shape.colour));
  assert.equal(o.landmarkIsClipped, true, 'the pyramids made small stand beyond the land, cut to it');
  const centred = await scenery('pyramids', { countryCode: 'EG', location: { latitude: 31.2, longitude: 29.9 } });
  const centredOverlay = picture(CAIRO, [2025, 6, 10, 20], { options: { markers: 'skyOnly' }, scenery: centred }).overlay;
  assert.equal(centredOverlay.landmarkIsClipped, false, 'a full-size landmark stands in front of the land');
  const night = picture(CAIRO, [2025, 6, 10, 23], { options: { markers: 'skyOnly' }, scenery: { kind: 'oldCity' } }).overlay;
  assert.ok(night.stars.length > 0 && night.stars.flatMap((g) => g.dots).length > 100, 'stars');
  assert.ok(night.landmark.length > 20, 'the old city');
  assert.equal(night.landmarkIsClipped, true, 'the old city is cut to the land');
  assert.deepEqual(picture(CAIRO, [2025, 6, 10, 23], { objects: false }).overlay.landmark, [], 'the desert has none');

  // The record's fixed parts.
  const day = picture(CAIRO, [2025, 6, 10, 10], { width: 720, height: 450 });
  assert.equal(day.overlay.pathLineWidth, 0.6);
  assert.deepEqual(day.overlay.pathDash, [0.5, 4.5]);
  assert.equal(day.overlay.landPaths[1].length, 16);
  assert.deepEqual(day.overlay.land, outline(day.layout, groundTopY));
  assert.deepEqual(day.overlay.mainLand, outline(day.layout, landY));
  assert.deepEqual(day.overlay.skyPathColour, day.scene.appearance.arcLine);
  assert.deepEqual(day.overlay.landPathColour, hex(0xffffff, 0.38));
  assert.deepEqual(day.overlay.sun, {
    centre: pointOnArc(day.layout, day.scene.sunAngleDegrees), radius: 16, colour: day.scene.appearance.sunDisc,
  });
  assert.equal(day.overlay.moon, null, 'no sky objects, no moon');
  assert.equal(picture(CAIRO, [2025, 6, 10, 23], { objects: false }).overlay.stars.length, 0);
});

test('at 10:00 only Dhuhr is stressed; the rest are dots, or two-line labels with every time shown', () => {
  const quiet = picture(CAIRO, [2025, 6, 10, 10]).overlay;
  assert.deepEqual(quiet.labels.map(kinds), ['quietName', 'quietName', 'name,time,timeLeft', 'quietName', 'quietName', 'quietName']);
  assert.deepEqual(quiet.labels.map((l) => l.isStressed), [false, false, true, false, false, false]);
  for (const mark of quiet.marks) {
    if (mark.prayer === 'dhuhr') {
      assert.equal(mark.state, 'next');
      near(lengthOf(mark), 24, 'stressed mark length');
      assert.equal(mark.lineWidth, 3);
      assert.equal(mark.dotRadius, null);
    } else {
      assert.equal(mark.dotRadius, 3);
      assert.deepEqual(mark.start, mark.end);
    }
  }
  const all = picture(CAIRO, [2025, 6, 10, 10], { options: { showsAllTimes: true } }).overlay;
  assert.deepEqual(all.labels.map(kinds), ['name,time', 'name,time', 'name,time,timeLeft', 'name,time', 'name,time', 'name,time']);
  for (const mark of all.marks.filter((m) => m.state === 'normal')) {
    near(lengthOf(mark), 16, `${mark.prayer} length`);
    assert.equal(mark.lineWidth, 2);
  }
  // The Sunrise and Maghrib marks hang straight down from the ends of the path.
  const sunrise = all.marks[1];
  nearPoint(sunrise.start, { x: 160, y: 700 }, 'sunrise start');
  nearPoint(sunrise.end, { x: 160, y: 716 }, 'sunrise end');
  assert.equal(sunrise.isOnLand, true);
  // The time left is the whole minutes to Dhuhr, rounded up.
  const dhuhr = quiet.labels[2];
  const words = makeWords('en', CAIRO.zone, false);
  const p = picture(CAIRO, [2025, 6, 10, 10]);
  const left = Math.ceil((p.status.todayTimes.dhuhr - p.moment) / MINUTE);
  assert.deepEqual(words.labelTexts(dhuhr), ['Dhuhr', words.clockTime(p.status.todayTimes.dhuhr), words.shortTimeLeft(left)]);
});

test('Asr happening now: three lines, a long mark, and its colours by the sun height', () => {
  const at = picture(CAIRO, [2025, 6, 10, 10], { objects: false });
  const asrTime = zoned(at.status.todayTimes.asr, CAIRO.zone);
  const p = picture(CAIRO, [2025, 6, 10, asrTime.hour, asrTime.minute + 5]);
  const i = p.overlay.labels.findIndex((l) => l.prayer === 'asr');
  const label = p.overlay.labels[i];
  const mark = p.overlay.marks[i];
  assert.equal(kinds(label), 'name,time,now');
  assert.equal(mark.state, 'now');
  near(lengthOf(mark), 24, 'now mark');
  assert.ok(p.scene.sunAltitudeDegrees > 6);
  assert.equal(nameOf(label.colour), 'NAVY');
  assert.equal(nameOf(mark.colour), 'NAVY');
  const samples = samplePoints(label.frame).map((q) => backdrop(q, p.scene, p.layout, p.overlay.moon));
  assert.equal(label.halo === null, worstRatio(NAVY, samples) >= 4.5);

  // Exact cases on a 350-point arc with the sun at 150 degrees: the box's height on the
  // sky decides which colour reads.
  const layout = makeLayout(1440, 900, 350);
  const cases = [
    // sun altitude, box top, colour, halo
    [10, 300, 'NAVY', null], // a bright sky: NAVY reads
    [10, 60, 'NAVY', 'PAPER'], // NAVY is the rule above 6 degrees; short of 4.5 it gets a halo
    [6, 300, 'NAVY', null], // AMBER first at 6 degrees, but only NAVY reaches 4.5
    [6, 60, 'AMBER', 'NAVY'], // neither reaches 4.5: AMBER stays, with a halo
    [1, 60, 'AMBER', null], // a dark sky: AMBER reads
  ];
  for (const [altitude, top, colour, halo] of cases) {
    const got = labelColours('now', rect(900, top, 120, 56), false, sceneAt(altitude, { angle: 150 }), layout, null);
    assert.deepEqual([nameOf(got.colour), got.halo && nameOf(got.halo)], [colour, halo], `sun ${altitude}, top ${top}`);
  }
  // On land a now label starts AMBER and its mark is AMBER whatever the label turned to.
  assert.equal(nameOf(markColour('now', true, NAVY)), 'AMBER');
  assert.equal(nameOf(markColour('normal', true, NAVY)), 'PAPER');
  assert.equal(nameOf(markColour('next', false, NAVY)), 'NAVY');
});

test('other labels: PAPER on land and at night, NAVY by day, the better of the two in between', () => {
  const layout = makeLayout(1440, 900, 350);
  const sky = rect(660, 380, 120, 38);
  const land = rect(100, 800, 120, 38);
  for (const [altitude, box, onLand, colour] of [
    [15, sky, false, 'NAVY'], [-3, sky, false, 'PAPER'], [15, land, true, 'PAPER'], [-10, land, true, 'PAPER'],
  ]) {
    const got = labelColours('next', box, onLand, sceneAt(altitude), layout, null);
    assert.equal(nameOf(got.colour), colour, `sun ${altitude} on ${onLand ? 'land' : 'sky'}`);
  }
  // Between 0 and 6 degrees the one with the better worst ratio wins.
  for (const top of [60, 380, 600]) {
    const box = rect(660, top, 120, 38);
    const scene = sceneAt(3, { angle: 20 });
    const samples = samplePoints(box).map((q) => backdrop(q, scene, layout, null));
    const better = worstRatio(NAVY, samples) >= worstRatio(PAPER, samples) ? 'NAVY' : 'PAPER';
    const got = labelColours('normal', box, false, scene, layout, null);
    const finalRatio = worstRatio(got.colour, samples);
    if (worstRatio(equal(got.colour, NAVY) ? PAPER : NAVY, samples) < 4.5 || finalRatio >= 4.5) {
      assert.equal(nameOf(got.colour), better, `top ${top}`);
    }
    assert.equal(got.halo === null, finalRatio >= 4.5);
  }
});

test('after Isha the Fajr mark is stressed and shows tomorrow\'s time', () => {
  const p = picture(CAIRO, [2025, 6, 10, 23, 30]);
  const i = p.overlay.marks.findIndex((m) => m.prayer === 'fajr');
  assert.equal(p.overlay.marks[i].state, 'next');
  assert.equal(p.overlay.marks[i].lineWidth, 3);
  const time = p.overlay.labels[i].lines[1].time;
  assert.ok(time > p.moment && time > p.status.todayTimes.fajr);
  assert.equal(zoned(time, CAIRO.zone).day, 11);
  assert.equal(time, p.status.next.time);
});

test('Fajr and Isha climb their stubs until a label fits above the safe area bottom', () => {
  const scene = sceneAt(-10, { angle: null });
  const times = { sunrise: Date.UTC(2025, 0, 1, 5), maghrib: Date.UTC(2025, 0, 1, 17) };
  const place1 = (prayer, layout, safeArea, state = 'next', quiet = false) =>
    place({ prayer, time: 0, isApproximate: false }, state, times, scene, layout, safeArea, 0, null, false, quiet, false);
  const layout = makeLayout(1440, 900, 350);
  const short = rect(0, 0, 1440, 820);

  for (const [prayer, angle, inward] of [['fajr', -11, 1], ['isha', 191, -1]]) {
    const { mark, label } = place1(prayer, layout, short);
    const p = pointOnArc(layout, angle);
    nearPoint({ x: (mark.start.x + mark.end.x) / 2, y: (mark.start.y + mark.end.y) / 2 }, p, `${prayer} lifted to ${angle}`);
    near(label.centreX, p.x + inward * 182, `${prayer} label moves 182 inward`);
    assert.ok(maxY(label.frame) <= 820);
  }
  // With room enough it stays at −15; its label is 62 in, or 44 for a quiet one.
  const p15 = pointOnArc(layout, -15);
  const stays = place1('fajr', layout, rect(0, 0, 1440, 900));
  near(stays.label.centreX, p15.x + 62, 'full label shift');
  near(stays.label.top, p15.y + 4 - 10, 'full label top');
  near(place1('fajr', layout, rect(0, 0, 1440, 900), 'normal', true).label.centreX, p15.x + 44, 'quiet shift');
  // Mirrored (southern hemisphere), inward is the other way.
  const mirrored = makeLayout(1440, 900, 350, true);
  near(place1('fajr', mirrored, rect(0, 0, 1440, 900)).label.centreX, pointOnArc(mirrored, -15).x - 62, 'mirrored');
  // It never climbs past a degree from the horizon.
  const { mark } = place1('isha', layout, rect(0, 0, 1440, 500));
  nearPoint(mark.start, { ...mark.start }, 'finite');
  near((mark.start.y + mark.end.y) / 2, pointOnArc(layout, 181).y, 'stops at 181');

  // At the ends: a quiet label 8 under the horizon point, a full one 22 under it less half a line.
  const quietSunrise = place1('sunrise', layout, rect(0, 0, 1440, 900), 'normal', true).label;
  assert.deepEqual([quietSunrise.centreX, quietSunrise.top], [204, 708]);
  const fullSunrise = place1('sunrise', layout, rect(0, 0, 1440, 900)).label;
  assert.deepEqual([fullSunrise.centreX, fullSunrise.top], [222, 712]);
});

const maxY = (r) => r.y + r.height;

test('labels on the sky keep off the sun and the moon', () => {
  const layout = makeLayout(1440, 900, 350);
  const times = { sunrise: Date.UTC(2025, 0, 1, 6), maghrib: Date.UTC(2025, 0, 1, 18) };
  const dhuhr = { prayer: 'dhuhr', time: Date.UTC(2025, 0, 1, 12), isApproximate: false };
  const top = pointOnArc(layout, 90);
  const placed = (scene, moon = null, beside = false, safeArea = rect(0, 0, 1440, 900)) =>
    place(dhuhr, 'next', times, scene, layout, safeArea, dhuhr.time - 600_000, moon, false, false, beside).label;

  // The sun far away: the label hangs inside the arc, 34 below the mark.
  const inside = placed(sceneAt(20, { angle: 30 }));
  assert.deepEqual([inside.centreX, inside.top], [720, top.y + 34 - 10]);
  const outsideTop = top.y - 34 - 56 + 10;
  const cases = [
    // sun angle, safe area top, label top
    [60, 0, inside.top], // a sun just beyond the box grown by 32 + 44 leaves it inside
    [80, 0, outsideTop], // the grown box holds the sun: the label goes outside, clear of the disc
    // The sun at the mark: outside, the label would cover the disc, so it moves on up to
    // 6 points above it (the disc's top is at 350 - 32)
    [88, 0, 256],
    [90, 0, 256],
    // ... unless the safe area stops it; then it moves down from inside the arc instead.
    [90, 300, 350 + 32 + 6],
  ];
  for (const [angle, safeTop, labelTop] of cases) {
    const label = placed(sceneAt(20, { angle }), null, false, rect(0, safeTop, 1440, 900 - safeTop));
    assert.deepEqual([label.centreX, label.top], [720, labelTop], `sun at ${angle}, safe area from ${safeTop}`);
    const sun = { centre: pointOnArc(layout, angle), radius: 32 };
    assert.equal(nearDisc(label.frame, sun, 6), false, `sun at ${angle}: clear of the disc`);
  }
  const outside = placed(sceneAt(20, { angle: 80 }));
  // The moon under the label flips it too; a moon clear of it does not.
  const moon = (x, y) => ({ centre: { x, y }, radius: 20 });
  assert.equal(placed(sceneAt(20, { angle: 30 }), moon(720, 420)).top, outside.top);
  assert.equal(placed(sceneAt(20, { angle: 30 }), moon(720, 470)).top, inside.top);
  // A label beside its mark moves to the mirror side.
  const beside = placed(sceneAt(20, { angle: 30 }), null, true);
  assert.deepEqual([beside.centreX, beside.top], [800, top.y - 10]);
  const besideFlipped = placed(sceneAt(20, { angle: 30 }), moon(800, 350), true);
  assert.equal(besideFlipped.centreX, 640);
});

test('by the sun: labels stay off the disc, and the stressed mark shows over it', () => {
  const makkah = { location: { latitude: 21.4266, longitude: 39.8256 }, zone: 'Asia/Riyadh', country: 'SA' };
  const sydney = { location: { latitude: -33.8678, longitude: 151.2073 }, zone: 'Australia/Sydney', country: 'AU' };
  const tromso = { location: { latitude: 69.6496, longitude: 18.957 }, zone: 'Europe/Oslo', country: 'NO' };
  const standsOut = (colour, disc) => ratio(colour, disc) >= 3;
  const check = (p, what) => {
    const { sun, labels, marks } = p.overlay;
    // The disc is cut to the sky: a label under the horizon cannot be behind it.
    labels.forEach((label, i) => {
      if (!marks[i].isOnLand) assert.equal(nearDisc(label.frame, sun, 0), false, `${what}: ${label.prayer} label on the sun`);
    });
    for (const mark of marks.filter((m) => m.state !== 'normal' && !m.isOnLand)) {
      const onDisc = distanceToSegment(sun.centre, mark.start, mark.end) <= sun.radius + mark.lineWidth / 2;
      if (onDisc) assert.ok(standsOut(mark.casing ?? mark.colour, sun.colour), `${what}: ${mark.prayer} mark lost on the sun`);
    }
  };
  const cases = [
    // city, date and time, size, the stressed mark's casing
    [makkah, [2026, 3, 12, 15, 40], [1440, 900], null], // NAVY on a pale disc needs none
    [makkah, [2026, 3, 12, 15, 50], [1440, 900], null],
    [makkah, [2026, 3, 12, 15, 40], [1024, 768], null],
    [makkah, [2026, 3, 12, 15, 50], [1024, 768], null],
    [sydney, [2026, 3, 12, 13, 6], [1440, 900], null],
    [sydney, [2026, 3, 12, 13, 10], [1440, 900], null],
    // A sun under 6 degrees: the prayer happening now is AMBER, lost on the pale disc.
    [tromso, [2026, 1, 25, 11, 58], [1440, 900], NAVY],
    [tromso, [2026, 1, 25, 12, 35], [1440, 900], NAVY],
  ];
  for (const [city, when, [width, height], casing] of cases) {
    const p = picture(city, when, { width, height });
    const what = `${city.zone} ${when.slice(3).join(':')} ${width}×${height}`;
    assert.ok(p.overlay.sun, what);
    check(p, what);
    const stressed = p.overlay.marks.find((m) => m.state !== 'normal');
    assert.equal(stressed.casing, casing, what);
  }
  // Every ten minutes of the day in Makkah, at both sizes, and of a low winter sun in London.
  const london = { location: { latitude: 51.5085, longitude: -0.1257 }, zone: 'Europe/London', country: 'GB' };
  for (const [city, date, sizes] of [[makkah, [2026, 3, 12], [[1440, 900], [1024, 768]]], [london, [2025, 12, 21], [[1440, 900]]]]) {
    for (const [width, height] of sizes) {
      for (let minute = 6 * 60; minute <= 19 * 60; minute += 10) {
        const p = picture(city, [...date, Math.floor(minute / 60), minute % 60], { width, height });
        if (p.overlay.sun) check(p, `${city.zone} ${Math.floor(minute / 60)}:${minute % 60} ${width}×${height}`);
      }
    }
  }
});

test('clashing labels: a line lower, else only the time line', () => {
  const label = (centreX, top, lines, isStressed = false) => {
    const l = { prayer: 'asr', lines: lines.map((kind) => ({ kind })), isStressed, centreX, top, width: 120, scale: 1 };
    return { ...l, frame: labelFrame(l) };
  };
  const safe = rect(0, 0, 1440, 900);
  const stressed = label(500, 100, ['name', 'time', 'timeLeft'], true); // 100 to 156
  const cases = [
    // top, lines, top after, lines after
    [150, ['name', 'time'], 168, 'name,time'], // one line lower is clear
    [80, ['name', 'time'], 80, 'time'], // lower still clashes; the time line alone is clear
    [120, ['name', 'time'], 138, 'time'], // the time line clashes too: a line lower anyway
    [120, ['quietName'], 138, 'quietName'], // a quiet label goes a line lower all the same
    [160, ['name', 'time'], 160, 'name,time'], // no clash, no move
  ];
  for (const [top, lines, topAfter, linesAfter] of cases) {
    const other = label(540, top, lines);
    // The unstressed label comes first in the list, but the stressed one is handled first.
    const [moved, kept] = separate([other, stressed], safe);
    assert.equal(kept, stressed);
    assert.deepEqual([moved.top, kinds(moved)], [topAfter, linesAfter], `from ${top}`);
    assert.deepEqual(moved.frame, labelFrame(moved));
  }
  // The move down stops at the safe area's bottom.
  const low = separate([label(500, 800, ['name'], true), label(520, 810, ['quietName'])], rect(0, 0, 1440, 835))[1];
  assert.equal(low.top, 817);
  // Two stressed labels both stay; unstressed ones are handled in the order given.
  const two = [label(500, 100, ['name'], true), label(500, 100, ['name'], true)];
  assert.deepEqual(separate(two, safe), two);
  const chain = separate([label(500, 100, ['quietName']), label(500, 100, ['quietName']), label(500, 100, ['quietName'])], safe);
  assert.deepEqual(chain.map((l) => l.top), [100, 118, 118]);
});

test('labels of a real overlay that overlap are separated, and recoloured where they moved', () => {
  // Helsinki at midwinter with prayer times off: the sun climbs just over 6 degrees, so the
  // golden-hour edges stand either side of the Noon mark, and their labels run into it.
  const helsinki = { location: { latitude: 60.17, longitude: 24.94 }, zone: 'Europe/Helsinki', country: 'FI' };
  for (const hour of [9, 10, 14, 16]) {
    const moment = fromZoned(helsinki.zone, 2025, 12, 21, hour, 0);
    const day = sunDay(helsinki.location, dayOf(moment, helsinki.zone), helsinki.zone);
    const status = withRealSunriseAndSunset(
      prayerStatus(moment, helsinki.location, helsinki.zone, settingsForCountry('FI')), day.sunrise, day.sunset);
    const light = sunLight(helsinki.location, day.noon);
    const edges = [morningGoldenHour(light, day.noon).end, eveningGoldenHour(light, day.noon).start];
    const scene = makeScene(helsinki.location, helsinki.zone, moment, status.todayTimes);
    const layout = makeLayout(1440, 900, scene.arcRadiusYDesign, scene.facesNorth);
    const options = { markers: 'goldenHour', marksNoon: true, noon: day.noon, goldenHourEdges: edges, showsAllTimes: true };
    const overlay = makeOverlay(scene, status, moment, layout, rect(0, 0, 1440, 900), options, skyObjects(helsinki.location, moment));
    const noonLabel = overlay.labels.find((l) => l.prayer === 'dhuhr');
    const golden = overlay.labels.filter((l) => l.isGoldenHour);
    assert.equal(golden.length, 2);
    // Handled after the Noon label, each edge's label gave way to it: cut to its time line.
    for (const l of golden) {
      assert.equal(kinds(l), 'time', `golden label at ${hour}:00`);
      assert.deepEqual(l.frame, labelFrame(l));
    }
    assert.equal(kinds(noonLabel), 'name,time');
    for (const [i, l] of overlay.labels.entries()) {
      const samples = samplePoints(l.frame).map((q) => backdrop(q, scene, layout, overlay.moon));
      assert.equal(l.halo === null, worstRatio(l.colour, samples) >= 4.5, `${l.prayer} colour fits where it stands`);
      if (!overlay.marks[i].isOnLand) assert.deepEqual(overlay.marks[i].colour, l.colour);
    }
  }
});

test('golden-hour markers: sun names and labels beside the edge marks', () => {
  const base = picture(CAIRO, [2025, 6, 10, 10], { objects: false });
  const edges = [base.status.todayTimes.sunrise + 45 * MINUTE, base.status.todayTimes.maghrib - 50 * MINUTE];
  const { overlay, layout } = picture(CAIRO, [2025, 6, 10, 10], { options: { markers: 'goldenHour', goldenHourEdges: edges } });
  assert.deepEqual(overlay.labels.map((l) => [l.prayer, l.isGoldenHour, l.usesSunNames]), [
    ['sunrise', false, true], ['maghrib', false, true], ['asr', true, true], ['asr', true, true],
  ]);
  assert.deepEqual(overlay.marks.map((m) => m.isGoldenHour), [false, false, true, true]);
  const words = makeWords('en', CAIRO.zone, false);
  assert.deepEqual(words.labelTexts(overlay.labels[1]), ['Sunset', words.clockTime(base.status.todayTimes.maghrib), words.labelTexts(overlay.labels[1])[2]]);
  assert.deepEqual(words.labelTexts(overlay.labels[2]), ['Golden hour']);
  // Beside its mark: 80 to the side the inward normal points to, level with the mark.
  for (const [i, side] of [[2, 1], [3, -1]]) {
    const mark = overlay.marks[i];
    const label = overlay.labels[i];
    near(Math.abs(label.centreX - mark.start.x), 80, 'beside');
    assert.equal(Math.sign(label.centreX - mark.start.x), side);
    near(label.top, mark.start.y - 9, 'level');
    assert.ok(mark.start.y < layout.horizonY);
  }
});

test('label type stays readable on small and narrow screens; marks keep the even scale', () => {
  const screens = [
    // width, height, the labels' scale
    [800, 1280, 11 / 12],
    [720, 450, 11 / 12],
    [1366, 768, 11 / 12],
    [1440, 900, 1],
    [3840, 2160, 2.4],
  ];
  for (const [width, height, scale] of screens) {
    const what = `${width} × ${height}`;
    const { overlay, layout } = picture(CAIRO, [2025, 6, 10, 10], { width, height, options: { showsAllTimes: true } });
    near(labelScale(layout), scale, what);
    const sizes = overlay.labels.flatMap((label) => label.lines.map((line) => LINE_STYLES[line.kind].size * label.scale));
    assert.ok(Math.min(...sizes) >= LEAST_TYPE_SIZE - 1e-9, `${what}: type ${Math.min(...sizes)} px`);
    for (const label of overlay.labels) near(label.frame.width, LABEL_WIDTH * scale, `${what}: box width`);
    const stressed = overlay.marks.find((m) => m.state !== 'normal');
    near(lengthOf(stressed), 24 * layout.uniformScale, `${what}: stressed mark`, 1e-6);
  }
  // On the portrait screen the type is the least size, not the 7.8 px the width alone gives.
  const portrait = picture(CAIRO, [2025, 6, 10, 10], { width: 800, height: 1280 }).overlay;
  const now = portrait.labels.find((label) => label.isStressed);
  near(LINE_STYLES.name.size * now.scale, 14 * 11 / 12, 'the stressed name');
});
