import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ALL_CASES, DRAWN, LANDMARKS, BY_WATER, REGION_LANDMARKS, CITY_IDS, COUNTRY_LANDMARKS,
  GREAT_PYRAMID_X, candidates, automaticLandmark, standsByWater, isDrawn, seesPyramidsDirection,
  azimuth, placement, parseArt, parseTone, parseColour, pyramidsAtDirection, art, scenery,
  loadScenery, makePalette, paintColour, landmarkShapes,
} from '../../sky/scene/landmark.js';
import { oldCityShapes } from '../../sky/scene/oldcity.js';
import { makeLayout } from '../../sky/scene/layout.js';
import { appearance } from '../../sky/scene/palette.js';
import { hex, mix, withAlpha, ratio } from '../../sky/scene/colour.js';
import { backdrop, skyAndGround, sceneShapes, isInside } from '../../sky/scene/contrast.js';
import { groundFor, landY, RIM_COLOUR } from '../../sky/scene/ground.js';

// Small city records with the fields the landmark choice reads.
const loc = (latitude, longitude) => ({ latitude, longitude });
const CITIES = {
  cairo: { id: 360630, countryCode: 'EG', region: '11', location: loc(30.0626, 31.2497) },
  giza: { id: 360995, countryCode: 'EG', region: '08', location: loc(30.0081, 31.2109) },
  alexandria: { id: 361058, countryCode: 'EG', region: '06', location: loc(31.2018, 29.9158) },
  hurghada: { id: 361291, countryCode: 'EG', region: '02', location: loc(27.2574, 33.8129) },
  dubai: { id: 292223, countryCode: 'AE', region: '03', location: loc(25.0772, 55.3093) },
  kualaLumpur: { id: 1735161, countryCode: 'MY', region: '14', location: loc(3.1412, 101.6865) },
  algiers: { id: 2507480, countryCode: 'DZ', region: '01', location: loc(36.7323, 3.0875) },
  marrakech: { id: 2542997, countryCode: 'MA', region: '07', location: loc(31.6342, -7.9999) },
  casablanca: { id: 2553604, countryCode: 'MA', region: '06', location: loc(33.5883, -7.6114) },
  osaka: { id: 1853909, countryCode: 'JP', region: '32', location: loc(34.6937, 135.5022) },
  saoPaulo: { id: 3448439, countryCode: 'BR', region: '27', location: loc(-23.5475, -46.6361) },
  london: { id: 2643743, countryCode: 'GB', region: 'ENG', location: loc(51.5085, -0.1257) },
  hongKong: { id: 1819729, countryCode: 'HK', region: null, location: loc(22.2783, 114.1747) },
  makkah: { id: 104515, countryCode: 'SA', region: '14', location: loc(21.4266, 39.8256) },
  riyadh: { id: 108410, countryCode: 'SA', region: '10', location: loc(24.6877, 46.7219) },
  mansoura: { id: 360761, countryCode: 'EG', region: '01', location: loc(31.0409, 31.3785) },
  aswan: { id: 359792, countryCode: 'EG', region: '16', location: loc(24.0934, 32.907) },
  tanta: { id: 347497, countryCode: 'EG', region: '05', location: loc(30.7885, 31.0019) },
  giza6October: { id: 7932548, countryCode: 'EG', region: '08', location: loc(29.97, 30.94) },
};

test('the tables agree with each other', () => {
  assert.equal(ALL_CASES.length, 23);
  assert.equal(DRAWN.length, 21);
  assert.equal(LANDMARKS, DRAWN);
  assert.deepEqual([...ALL_CASES].filter((n) => !DRAWN.includes(n)), ['dubai', 'kualaLumpur']);
  for (const name of [...BY_WATER, ...Object.values(REGION_LANDMARKS), ...Object.keys(CITY_IDS),
    ...Object.values(COUNTRY_LANDMARKS)]) {
    assert.ok(ALL_CASES.includes(name), name);
  }
  assert.throws(() => { DRAWN.push('x'); }, TypeError);
});

test('candidates and the automatic choice', () => {
  const cases = [
    // city, candidates, automatic landmark (null: the desert)
    ['cairo', ['pyramids', 'pyramids', 'pyramids'], 'pyramids'],
    ['alexandria', ['alexandria', 'alexandria', 'pyramids'], 'alexandria'],
    ['hurghada', ['sharmElSheikh', 'sharmElSheikh', 'pyramids'], 'sharmElSheikh'],
    ['dubai', ['dubai', 'dubai', 'dubai'], null],
    ['kualaLumpur', ['kualaLumpur', 'kualaLumpur'], null],
    ['algiers', ['marrakesh'], 'marrakesh'],
    ['marrakech', ['marrakesh', 'marrakesh'], 'marrakesh'],
    ['casablanca', ['marrakesh'], 'marrakesh'],
    ['osaka', ['japan'], 'japan'],
    ['saoPaulo', [], null],
    ['london', ['london', 'london'], 'london'],
    ['hongKong', [], null],
    ['makkah', ['makkah', 'makkah', 'madinah'], 'makkah'],
    ['riyadh', ['madinah'], 'madinah'],
    ['mansoura', ['mansoura', 'mansoura', 'pyramids'], 'mansoura'],
  ];
  for (const [key, expected, automatic] of cases) {
    assert.deepEqual(candidates(CITIES[key]), expected, key);
    assert.equal(automaticLandmark(CITIES[key]), automatic, key);
  }
  // A city without an identifier or a region still gets its country's landmark.
  assert.deepEqual(candidates({ countryCode: 'TR' }), ['istanbul']);
  // Region codes are compared as text with the country: "11" in another country is not Cairo.
  assert.deepEqual(candidates({ countryCode: 'FR', region: '11', id: 2988507 }), ['paris', 'paris']);
  assert.deepEqual(candidates({ countryCode: 'XX', region: '11' }), []);
});

test('by water, drawn', () => {
  for (const [name, water, drawn] of [
    ['alexandria', true, true], ['pyramids', false, true], ['dubai', true, false],
    ['kualaLumpur', false, false], ['london', true, true], ['japan', false, true],
    ['nowhere', false, false], ['constructor', false, false],
  ]) {
    assert.equal(standsByWater(name), water, name);
    assert.equal(isDrawn(name), drawn, name);
  }
});

test('the pyramids stand at their real direction from Cairo and Giza only', () => {
  assert.equal(seesPyramidsDirection(CITIES.cairo), true);
  assert.equal(seesPyramidsDirection(CITIES.giza), true);
  assert.equal(seesPyramidsDirection(CITIES.giza6October), true); // Giza's region
  assert.equal(seesPyramidsDirection({ countryCode: 'EG', region: '11' }), true);
  assert.equal(seesPyramidsDirection(CITIES.alexandria), false);
  assert.equal(seesPyramidsDirection({ countryCode: 'SD', region: '11' }), false);

  // From Cairo the plateau lies to the south-west.
  const fromCairo = placement('pyramids', CITIES.cairo);
  assert.ok(fromCairo.azimuthDegrees > 225 && fromCairo.azimuthDegrees < 240, fromCairo.azimuthDegrees);
  assert.equal(placement('pyramids', CITIES.alexandria), 'centred');
  assert.equal(placement('pyramids', CITIES.tanta), 'centred');
  assert.equal(placement('istanbul', CITIES.cairo), 'centred');
});

test('azimuth: initial great-circle bearings', () => {
  const cases = [
    [loc(0, 0), loc(1, 0), 0],
    [loc(0, 0), loc(0, 1), 90],
    [loc(0, 0), loc(-1, 0), 180],
    [loc(0, 0), loc(0, -1), 270],
    // London to Makkah: about 119 degrees (the qibla direction from London).
    [CITIES.london.location, CITIES.makkah.location, 118.99],
    // Across the date line, eastwards.
    [loc(0, 179), loc(0, -179), 90],
  ];
  for (const [from, to, expected] of cases) {
    const got = azimuth(from, to);
    assert.ok(Math.abs(got - expected) < 0.05, `${JSON.stringify(from)} -> ${JSON.stringify(to)}: ${got}`);
    assert.ok(got >= 0 && got < 360);
  }
  // A bearing a hair west of north stays below 360.
  const nearlyNorth = azimuth(loc(0, 0), loc(10, -1e-13));
  assert.ok(nearlyNorth >= 0 && nearlyNorth < 360, String(nearlyNorth));
});

test('colours: fixed, blends, layers and every unreadable form', () => {
  assert.deepEqual(parseColour('#FFD58A'), { kind: 'fixed', rgb: 0xffd58a });
  assert.deepEqual(parseColour('#c0362c'), { kind: 'fixed', rgb: 0xc0362c });
  assert.deepEqual(parseColour('near'), { kind: 'layer', layer: 'near' });
  assert.deepEqual(parseColour('mix(near;#C0362C;0.5500)'), {
    kind: 'mix', a: { kind: 'layer', layer: 'near' }, b: { kind: 'fixed', rgb: 0xc0362c }, share: 0.55,
  });
  // Blends nest: only semicolons outside inner brackets separate the parts.
  assert.deepEqual(parseColour('mix(mix(far;#000000;0.5);rim;0.25)'), {
    kind: 'mix',
    a: { kind: 'mix', a: { kind: 'layer', layer: 'far' }, b: { kind: 'fixed', rgb: 0 }, share: 0.5 },
    b: { kind: 'layer', layer: 'rim' },
    share: 0.25,
  });
  for (const bad of [
    '', '#', '#12G456', 'FFD58A', 'Near', 'ground', 'mix(near;far)', 'mix(near;far;0.5;1)',
    'mix(near;far;)', 'mix(near;far;x)', 'mix(near;far;Infinity)', 'mix(near;bogus;0.5)',
    'mix(near;far;0.5', 'mix(mix(near;far;0.5;far;0.5)', 'mix(;far;0.5)',
  ]) {
    assert.equal(parseColour(bad), null, JSON.stringify(bad));
  }
});

test('tones: opacity after the last "@", none for "-" or an unreadable colour', () => {
  assert.equal(parseTone('-'), null);
  assert.deepEqual(parseTone('near'), { colour: { kind: 'layer', layer: 'near' }, opacity: 1 });
  assert.deepEqual(parseTone('far@0.75'), { colour: { kind: 'layer', layer: 'far' }, opacity: 0.75 });
  assert.deepEqual(parseTone('#000000@0.12'), { colour: { kind: 'fixed', rgb: 0 }, opacity: 0.12 });
  assert.deepEqual(parseTone('mix(near;#C0362C;0.55)@0.5').opacity, 0.5);
  // A tone ending in "@" is read whole as a colour, which cannot be read.
  assert.equal(parseTone('near@'), null);
  assert.equal(parseTone('near@x'), null);
  assert.equal(parseTone('near@@0.5'), null);
  assert.equal(parseTone(''), null);
});

test('parseArt skips what it cannot read', () => {
  const text = [
    'far@0.75|=|-10,700 0,650 10,700', // same by day and night
    '-|#FFD58A@0.33|1,690 2,690 2,692 1,692', // dark by day, lit at night
    'near|-|0,700 5,690', // two points: skipped
    '',
    'near|=|0,700 5,690|extra', // four fields
    'near|0,700 5,690 9,700', // two fields
    '-|-|0,700 5,690 9,700', // no tone at all
    'bogus|-|0,700 5,690 9,700', // unreadable day tone and none by night
    'bogus|near|0,700  5,690 9,700 x,1 1,y 1 1,2,3 ,4 5, 7,701\r',
    'near@|near@0.5|0,0 1,1 2,0', // day tone unreadable, night tone read
  ].join('\n');
  const shapes = parseArt(text);
  assert.equal(shapes.length, 4);
  assert.deepEqual(shapes[0].day, { colour: { kind: 'layer', layer: 'far' }, opacity: 0.75 });
  assert.equal(shapes[0].night, shapes[0].day);
  assert.deepEqual(shapes[0].points, [{ x: -10, y: 700 }, { x: 0, y: 650 }, { x: 10, y: 700 }]);
  assert.equal(shapes[1].day, null);
  assert.deepEqual(shapes[1].night, { colour: { kind: 'fixed', rgb: 0xffd58a }, opacity: 0.33 });
  // Bad points dropped one by one; the good ones kept in order.
  assert.equal(shapes[2].day, null);
  assert.deepEqual(shapes[2].points, [{ x: 0, y: 700 }, { x: 5, y: 690 }, { x: 9, y: 700 }, { x: 7, y: 701 }]);
  assert.equal(shapes[3].day, null);
  assert.equal(shapes[3].night.opacity, 0.5);
  assert.deepEqual(parseArt(''), []);
  assert.deepEqual(parseArt('a\r\nb\rc'), []);
});

test('pyramidsAtDirection shrinks the scene about the Great Pyramid and leaves out what ran off its sides', () => {
  const shapes = parseArt([
    `near|=|${GREAT_PYRAMID_X - 100},700 ${GREAT_PYRAMID_X},540 ${GREAT_PYRAMID_X + 100},700`,
    'far|=|-300,700 -200,600 -100,710',
    'near|=|-720,712 -720,694 720,694 720,712', // the desert strip across the whole art
    'near|=|700,704 710,650 720,650 720,704', // a palm cut by the right side
  ].join('\n'));
  const small = pyramidsAtDirection(shapes);
  assert.equal(small.length, 2, 'the strip and the cut palm are left out');
  const top = small[0].points[1];
  assert.ok(Math.abs(top.x - GREAT_PYRAMID_X) < 1e-9);
  assert.ok(Math.abs(700 - top.y - 57.9) < 1e-9);
  const scale = 57.9 / 160;
  assert.ok(Math.abs(small[1].points[1].y - (700 - 100 * scale)) < 1e-9);
  assert.equal(small[1].points[2].y, 710, 'below the ground line the depth is kept');
  assert.ok(Math.abs(small[1].points[0].x - (GREAT_PYRAMID_X + (-300 - GREAT_PYRAMID_X) * scale)) < 1e-9);
  assert.equal(small[0].day, shapes[0].day);
  assert.deepEqual(shapes[0].points[1], { x: GREAT_PYRAMID_X, y: 540 }, 'the input is untouched');
  assert.deepEqual(pyramidsAtDirection([]), []);
});

test('every drawn landmark loads as a landmark scenery', async () => {
  for (const name of DRAWN) {
    const loaded = await scenery(name, CITIES.saoPaulo);
    assert.equal(loaded.kind, 'landmark', name);
    assert.equal(loaded.landmark.standsByWater, BY_WATER.includes(name), name);
    assert.ok(loaded.art.length >= 100, name);
  }
  const fromTanta = await scenery('automatic', CITIES.tanta);
  assert.equal(fromTanta.landmark.name, 'tanta');
  assert.equal(fromTanta.placement, 'centred');
});

test('sceneries load once per landmark and fall back to the desert', async () => {
  assert.deepEqual(await scenery('desert', CITIES.cairo), { kind: 'desert' });
  assert.deepEqual(await scenery('sea', CITIES.cairo), { kind: 'sea' });
  assert.deepEqual(await scenery('oldCity', CITIES.cairo), { kind: 'oldCity' });
  assert.deepEqual(await scenery('automatic', CITIES.dubai), { kind: 'desert' });
  assert.deepEqual(await scenery('automatic', CITIES.saoPaulo), { kind: 'desert' });
  assert.deepEqual(await scenery('dubai', CITIES.cairo), { kind: 'desert' });
  assert.deepEqual(await scenery('../cities.json', CITIES.cairo), { kind: 'desert' });
  await assert.rejects(art('../cities.json'), /No landmark art/);

  // Two requests at once share one load.
  const [a, b] = await Promise.all([art('pyramids'), art('pyramids')]);
  assert.equal(a, b);
  assert.equal(await art('pyramids'), a);

  const fromCairo = await loadScenery(CITIES.cairo);
  assert.equal(fromCairo.kind, 'landmark');
  assert.deepEqual(fromCairo.landmark, { name: 'pyramids', standsByWater: false });
  assert.ok(fromCairo.placement.azimuthDegrees > 180);
  const tallest = Math.max(...fromCairo.art.flatMap((s) => s.points.map((p) => 700 - p.y)));
  assert.ok(Math.abs(tallest - 57.9) < 1e-9, String(tallest));

  const chosen = await scenery('pyramids', CITIES.alexandria);
  assert.equal(chosen.placement, 'centred');
  assert.equal(chosen.art, a, 'centred art is the parsed art itself');
});

// ---------------------------------------------------------------------------------------
// Colours and shapes on the screen.

const sceneAt = (altitude, scenery = { kind: 'desert' }, { sunAngle = null, east = 0, west = 0 } = {}) => ({
  appearance: appearance(altitude),
  arcRadiusYDesign: 410,
  sunAngleDegrees: sunAngle,
  eastGlowAlpha: east,
  westGlowAlpha: west,
  sunAltitudeDegrees: altitude,
  scenery,
  facesNorth: false,
});
const close = (a, b, what) => {
  for (const k of ['red', 'green', 'blue', 'alpha']) assert.ok(Math.abs(a[k] - b[k]) < 1e-9, `${what}: ${k} ${a[k]} != ${b[k]}`);
};
const oneShape = (line) => parseArt(line)[0];

test('the palette: layers from the look, night from the sun', () => {
  const layout = makeLayout(1440, 900, 410);
  for (const [altitude, night] of [[20, 0], [0, 0], [-5, 0.5], [-10, 1], [-18, 1], [-2.5, 0.25]]) {
    assert.equal(makePalette(sceneAt(altitude), layout).night, night, String(altitude));
  }
  const look = appearance(6);
  const p = makePalette(sceneAt(6), layout);
  const horizon = look.skyStops[3];
  close(p.horizon, horizon, 'horizon');
  close(p.skyMiddle, look.skyStops[2], 'sky middle');
  close(p.skyTop, look.skyStops[0], 'sky top');
  // At noon-like light nothing is rimmed, so each layer is its plain colour.
  const at = (tone) => paintColour(p, oneShape(`${tone}|=|0,0 1,0 1,1`), 720);
  close(at('near'), look.land, 'near');
  close(at('mid'), mix(look.land, horizon, 0.28), 'mid');
  close(at('far'), mix(look.land, horizon, 0.55), 'far');
  close(at('lit'), mix(look.land, horizon, 0.16), 'lit by day');
  close(at('litFar'), mix(mix(look.land, horizon, 0.55), horizon, 0.16), 'litFar by day');
  close(at('skyLow'), horizon, 'skyLow');
  close(at('skyMid'), look.skyStops[2], 'skyMid');
  close(at('skyTop'), look.skyStops[0], 'skyTop');
  close(at('far@0.75'), withAlpha(mix(look.land, horizon, 0.55), 0.75), 'far at 0.75');
  close(at('#C0362C'), hex(0xc0362c), 'fixed');
  close(at('mix(near;#C0362C;0.55)'), mix(look.land, hex(0xc0362c), 0.55), 'tinted near');
  // lit turns into the land colour as night falls.
  const deep = makePalette(sceneAt(-12), layout);
  close(paintColour(deep, oneShape('lit|=|0,0 1,0 1,1'), 720), appearance(-12).land, 'lit at night');
});

test('tones by day and night', () => {
  const layout = makeLayout(1440, 900, 410);
  const window = oneShape('-|#FFD58A@0.33|1,690 2,690 2,692');
  const lamp = oneShape('-|#FFD58A@0.9|1,690 2,690 2,692');
  const shadow = oneShape('#000000@0.12|-|1,690 2,690 2,692');
  const both = oneShape('near|#FFD58A|1,690 2,690 2,692');
  assert.equal(paintColour(makePalette(sceneAt(10), layout), window, 700).alpha, 0); // dark by day
  assert.ok(Math.abs(paintColour(makePalette(sceneAt(-14), layout), window, 700).alpha - 0.33) < 1e-12);
  // With the sun at −5 degrees night is 0.5: a lamp at 0.9 shows at 0.45.
  const dusk = makePalette(sceneAt(-5), layout);
  const lampColour = paintColour(dusk, lamp, 700);
  assert.ok(Math.abs(lampColour.alpha - 0.45) < 1e-12);
  close(withAlpha(lampColour, 1), hex(0xffd58a), 'the lamp keeps its colour');
  assert.ok(Math.abs(paintColour(dusk, shadow, 700).alpha - 0.06) < 1e-12);
  close(paintColour(dusk, both, 700), mix(appearance(-5).land, hex(0xffd58a), 0.5), 'day turned halfway to night');
});

test('rim tones follow the warm rim along the ground', () => {
  const layout = makeLayout(1440, 900, 410);
  // Sun at 4 degrees near the west end: rim strength 0.4 under the sun.
  const scene = sceneAt(4, { kind: 'desert' }, { sunAngle: 170 });
  const p = makePalette(scene, layout);
  const ground = groundFor(scene, layout);
  const sunX = ground.rimCentreX;
  const rim = oneShape('rim|=|0,0 1,0 1,1');
  const underSun = paintColour(p, rim, sunX);
  close(withAlpha(underSun, 1), RIM_COLOUR, 'rim colour');
  assert.ok(Math.abs(underSun.alpha - Math.min(0.4 * 1.1 / 0.5, 1)) < 1e-12, String(underSun.alpha));
  const far = paintColour(p, rim, sunX - 0.6 * 1440);
  assert.ok(Math.abs(far.alpha - 0.08 * 2.2) < 1e-9, String(far.alpha));
  // A blend towards the rim takes its share times the rim strength.
  const blend = paintColour(p, oneShape('mix(near;rim;0.5)|=|0,0 1,0 1,1'), sunX - 0.6 * 1440);
  close(blend, mix(appearance(4).land, RIM_COLOUR, 0.5 * 0.176), 'blend towards the rim');
  // Over the sea there is no rim.
  const sea = makeLayout(1440, 900, 410, false, 'sea');
  assert.equal(paintColour(makePalette(scene, sea), rim, sunX).alpha, 0);
  // At noon there is none either.
  assert.equal(paintColour(makePalette(sceneAt(20, { kind: 'desert' }, { sunAngle: 90 }), layout), rim, 720).alpha, 0);
});

test('landmark shapes: centred, or the Great Pyramid at its real direction', async () => {
  const layout = makeLayout(1440, 900, 410);
  const centred = await scenery('pyramids', CITIES.alexandria);
  const shapesCentred = landmarkShapes(sceneAt(20, centred), layout);
  assert.equal(shapesCentred.length, centred.art.length);
  const apexOf = (shapes) => shapes.flatMap((s) => s.outline).reduce((a, b) => (b.y < a.y ? b : a));
  assert.ok(Math.abs(apexOf(shapesCentred).x - (720 + GREAT_PYRAMID_X)) < 1e-9);
  // Each shape is coloured at the screen x of its first point.
  const first = shapesCentred[0];
  close(first.colour, paintColour(makePalette(sceneAt(20, centred), layout), centred.art[0], first.outline[0].x), 'first shape');

  // From Cairo the plateau is to the south-west: right of centre, at the window's x for it.
  const fromCairo = await scenery('automatic', CITIES.cairo);
  const shapesCairo = landmarkShapes(sceneAt(20, fromCairo), layout);
  const offset = fromCairo.placement.azimuthDegrees - 180;
  const apex = apexOf(shapesCairo);
  assert.ok(Math.abs(apex.x - (720 + (offset / 120) * 720)) < 1e-6, String(apex.x));
  assert.ok(apex.x > 720 && Math.abs(700 - apex.y - 57.9) < 1e-9);

  // A wider screen does not stretch the art, nor does a mirrored one turn it round.
  const wide = makeLayout(2880, 900, 410, true);
  const apexWide = apexOf(landmarkShapes(sceneAt(20, centred), wide));
  assert.ok(Math.abs(apexWide.x - (1440 + GREAT_PYRAMID_X)) < 1e-9);
  assert.ok(Math.abs(apexWide.y - apexOf(shapesCentred).y) < 1e-9);

  // Made once per scene and layout.
  const scene = sceneAt(20, centred);
  assert.equal(landmarkShapes(scene, layout), landmarkShapes(scene, layout));
  assert.notEqual(landmarkShapes(scene, layout), landmarkShapes(scene, makeLayout(1440, 900, 410)));
  assert.deepEqual(landmarkShapes(sceneAt(20, { kind: 'desert' }), layout), []);
  assert.deepEqual(landmarkShapes(sceneAt(20, { kind: 'sea' }), layout), []);
});

// A small art for placing: a dome in the middle, the water across the whole art, a quay
// running off the left side and a palm cut by the right side.
const PLACED = {
  kind: 'landmark',
  landmark: { name: 'test', standsByWater: true },
  placement: 'centred',
  art: parseArt([
    'near|=|-40,712 -40,600 0,560 40,600 40,712',
    'far@0.75|=|-720,712 -720,690 720,690 720,712',
    'mid|=|-720,712 -720,680 -200,680 -200,712',
    'near|=|690,712 700,640 720,630 720,712',
  ].join('\n')),
};

test('the art is scaled evenly by the smaller scale, standing on the horizon, on every screen', () => {
  const screens = [
    // width, height, even scale, the screen is wider than the art
    [1440, 900, 1, false],
    [800, 1280, 800 / 1440, false],
    [1366, 768, 768 / 900, true],
    [2560, 1080, 1080 / 900, true],
    [3840, 2160, 2160 / 900, true],
  ];
  for (const [width, height, scale, wider] of screens) {
    const what = `${width} × ${height}`;
    const layout = makeLayout(width, height, 410, false, 'sea');
    const shapes = landmarkShapes(sceneAt(20, PLACED), layout);
    const dome = shapes[0].outline;
    const [foot, shoulder, top] = dome;
    // The dome, 80 × 152 on the board, keeps its shape: equal factors across and up.
    const across = (dome[4].x - foot.x) / 80;
    const up = (foot.y - top.y) / 152;
    assert.ok(Math.abs(across - scale) < 1e-9 && Math.abs(up - scale) < 1e-9, `${what}: ${across} × ${up}`);
    assert.ok(Math.abs(top.x - width / 2) < 1e-9, `${what}: about the middle`);
    assert.ok(Math.abs(shoulder.y + 100 * scale - layout.horizonY) < 1e-9, `${what}: the ground line on the horizon`);
    const water = shapes[1].outline;
    const quay = shapes[2].outline;
    if (!wider) {
      assert.equal(shapes.length, 4, what);
      assert.ok(Math.abs(water[0].x - (width / 2 - 720 * scale)) < 1e-9, what);
      continue;
    }
    // On a screen wider than the art, what ran off the board's sides runs off the screen's.
    assert.equal(shapes.length, 3, `${what}: the cut palm is left out`);
    assert.deepEqual([water[0].x, water[2].x], [0, width], `${what}: the water across the screen`);
    assert.ok(Math.abs(water[1].y - (layout.horizonY - 10 * scale)) < 1e-9, `${what}: as high as ever`);
    assert.equal(quay[0].x, 0, `${what}: the quay out to the left edge`);
    assert.ok(Math.abs(quay[2].x - (width / 2 - 200 * scale)) < 1e-9, `${what}: its inner end in place`);
  }
});

test('from Cairo the small Giza scene stands on the land, without a strip of its own', async () => {
  const fromCairo = await scenery('automatic', CITIES.cairo);
  for (const [width, height] of [[1366, 768], [800, 1280], [2560, 1080]]) {
    const layout = makeLayout(width, height, 410);
    const shapes = landmarkShapes(sceneAt(20, fromCairo), layout);
    const xs = shapes.flatMap((s) => s.outline.map((p) => p.x));
    const span = Math.max(...xs) - Math.min(...xs);
    for (const { outline } of shapes) {
      const left = Math.min(...outline.map((p) => p.x));
      const right = Math.max(...outline.map((p) => p.x));
      assert.ok(right - left < span / 2, `${width} × ${height}: a shape ${right - left} wide of ${span}`);
      // Whatever reaches the ground goes on below the land's edge, which hides its foot:
      // no sky shows under it where the land dips.
      const foot = outline.reduce((a, b) => (b.y > a.y ? b : a));
      if (foot.y >= layout.horizonY) {
        assert.ok(foot.y > landY(foot.x, layout), `${width} × ${height}: a foot at ${foot.x},${foot.y} over the land`);
      }
    }
  }
});

test('the old city: roofs, domes with finials, minarets, in order', () => {
  const layout = makeLayout(1440, 900, 410);
  const outlines = oldCityShapes(layout);
  assert.equal(outlines.length, 15 + 5 * 2 + 3 * 3);
  const [firstRoof, secondRoof, thirdRoof, dome, finial] = outlines;
  assert.deepEqual(firstRoof, [{ x: 0, y: 712 }, { x: 0, y: 678 }, { x: 60, y: 678 }, { x: 60, y: 712 }]);
  assert.equal(secondRoof[1].y, 670);
  assert.equal(thirdRoof[0].x, 212);
  // Dome (246, 36, 22, 50): base top 678, 22 high, a half ellipse of 17 points.
  assert.equal(dome.length, 2 + 17 + 1);
  assert.deepEqual(dome[0], { x: 228, y: 712 });
  assert.deepEqual(dome[1], { x: 228, y: 678 });
  assert.ok(Math.abs(dome[10].x - 246) < 1e-9 && Math.abs(dome[10].y - 656) < 1e-9);
  assert.deepEqual(dome[dome.length - 1], { x: 264, y: 712 });
  assert.deepEqual(finial, [{ x: 245, y: 657 }, { x: 246, y: 650 }, { x: 247, y: 657 }]);
  // The first minaret (522, 116) follows the dome at 470: shaft, balcony, cone.
  const at = outlines.findIndex((o) => o.length === 4 && o[0].x === 519);
  const [shaft, balcony, cone] = outlines.slice(at, at + 3);
  assert.deepEqual(shaft, [{ x: 519, y: 712 }, { x: 519, y: 600 }, { x: 525, y: 600 }, { x: 525, y: 712 }]);
  assert.deepEqual(balcony, [{ x: 516, y: 634 }, { x: 516, y: 630 }, { x: 528, y: 630 }, { x: 528, y: 634 }]);
  assert.deepEqual(cone, [{ x: 518, y: 601 }, { x: 522, y: 584 }, { x: 526, y: 601 }]);
  assert.deepEqual(outlines[at - 2][1], { x: 440, y: 660 }, 'the dome at 470 comes just before');
  assert.equal(outlines[at + 3][0].x, 530, 'the roof at 530 just after');
  assert.deepEqual(outlines[outlines.length - 1][2], { x: 1440, y: 670 });

  // On another screen the outlines are scaled, never mirrored; as scenery each is land-coloured.
  const small = makeLayout(720, 450, 410, true);
  assert.deepEqual(oldCityShapes(small)[0][2], { x: 30, y: 339 });
  // On a wide one the roofs run with the width, but a dome keeps its shape.
  const wide = makeLayout(2560, 1080, 410);
  const wideOutlines = oldCityShapes(wide);
  const roofCorner = wideOutlines[0][2];
  assert.ok(Math.abs(roofCorner.x - 60 * (2560 / 1440)) < 1e-9 && Math.abs(roofCorner.y - (840 - 22 * 1.2)) < 1e-9,
    `the first roof, 22 high on the horizon at 840: ${JSON.stringify(roofCorner)}`);
  const wideDome = wideOutlines[3];
  assert.ok(Math.abs(wideDome[10].x - 246 * (2560 / 1440)) < 1e-9, 'the dome stands at its place across');
  assert.ok(Math.abs(wideDome[wideDome.length - 1].x - wideDome[0].x - 36 * 1.2) < 1e-9, 'as wide as it is tall, evenly');
  assert.ok(Math.abs(wideDome[0].y - wideDome[10].y - 56 * 1.2) < 1e-9);
  const scene = sceneAt(-6, { kind: 'oldCity' });
  const shapes = landmarkShapes(scene, layout);
  assert.equal(shapes.length, outlines.length);
  for (const s of shapes) close(s.colour, appearance(-6).land, 'old city');
});

test('the backdrop model sees the landmark above the land line only', async () => {
  const layout = makeLayout(1440, 900, 410);
  const scene = sceneAt(20, await scenery('pyramids', CITIES.alexandria), { sunAngle: 90 });
  const shapes = landmarkShapes(scene, layout);
  assert.equal(sceneShapes(scene, layout), shapes);
  // Just under the Great Pyramid's apex: the stone, not the sky.
  const onStone = { x: 720 + GREAT_PYRAMID_X - 2, y: 556 };
  const stone = backdrop(onStone, scene, layout);
  const sky = skyAndGround(onStone, scene, layout);
  assert.ok(ratio(stone, sky) > 1.5, `stone ${JSON.stringify(stone)} against sky ${JSON.stringify(sky)}`);
  // The pyramid's foot below the land's edge is the ground's colour.
  const foot = { x: 720 + GREAT_PYRAMID_X, y: 710 };
  assert.ok(shapes.some((s) => isInside(foot, s.outline)));
  assert.deepEqual(backdrop(foot, scene, layout), skyAndGround(foot, scene, layout));
});
