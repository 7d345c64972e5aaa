// What stands on the horizon: which landmark a city gets, how a scenery is loaded, the
// landmark art's text format and how it is read, where the art stands on the screen and
// how each of its shapes is coloured for the sun's height.

import { hex, mix, withAlpha } from './colour.js';
import { makeWindow, offsetDegrees, windowPoint } from './layout.js';
import { groundFor, rimAlphaAt, RIM_COLOUR } from './ground.js';
import { oldCityShapes } from './oldcity.js';

/** The landmark names, in the order the automatic choice tries them. */
export const ALL_CASES = Object.freeze([
  'pyramids', 'istanbul', 'madinah', 'makkah', 'dubai', 'kualaLumpur', 'borobudur',
  'marrakesh', 'lahore', 'alexandria', 'luxor', 'aswan', 'tanta', 'mansoura',
  'sharmElSheikh', 'newYork', 'sanFrancisco', 'london', 'paris', 'berlin', 'netherlands',
  'sydney', 'japan',
]);

/** The landmarks that have art, in the order the Settings page lists them. */
export const DRAWN = Object.freeze([
  'pyramids', 'istanbul', 'london', 'madinah', 'makkah', 'borobudur', 'marrakesh', 'lahore',
  'alexandria', 'luxor', 'aswan', 'tanta', 'mansoura', 'sharmElSheikh', 'newYork',
  'sanFrancisco', 'paris', 'berlin', 'netherlands', 'sydney', 'japan',
]);

/** The drawn landmarks as the pages see them. */
export const LANDMARKS = DRAWN;

/** Landmarks whose ground is the sea. */
export const BY_WATER = Object.freeze([
  'alexandria', 'sharmElSheikh', 'istanbul', 'dubai', 'aswan', 'mansoura', 'london',
  'newYork', 'sanFrancisco', 'paris', 'netherlands', 'sydney',
]);

/** Landmarks by country code and GeoNames first-level region code. */
export const REGION_LANDMARKS = Object.freeze({
  'EG/06': 'alexandria',
  'EG/28': 'luxor',
  'EG/16': 'aswan',
  'EG/05': 'tanta',
  'EG/01': 'mansoura',
  'EG/26': 'sharmElSheikh',
  'EG/02': 'sharmElSheikh',
  'EG/11': 'pyramids',
  'EG/08': 'pyramids',
  'SA/14': 'makkah',
  'SA/05': 'madinah',
  'AE/03': 'dubai',
  'TR/34': 'istanbul',
  'PK/04': 'lahore',
  'MY/14': 'kualaLumpur',
  'MY/12': 'kualaLumpur',
  'ID/07': 'borobudur',
  'ID/10': 'borobudur',
  'MA/07': 'marrakesh',
  'US/NY': 'newYork',
  'US/CA': 'sanFrancisco',
  'GB/ENG': 'london',
  'FR/11': 'paris',
  'DE/16': 'berlin',
  'AU/02': 'sydney',
});

/** Landmarks by the GeoNames identifiers of the cities that get them. */
export const CITY_IDS = Object.freeze({
  pyramids: Object.freeze([360630, 360995]),
  istanbul: Object.freeze([745044]),
  madinah: Object.freeze([109223]),
  makkah: Object.freeze([104515]),
  dubai: Object.freeze([292223]),
  alexandria: Object.freeze([361058]),
  luxor: Object.freeze([360502]),
  aswan: Object.freeze([359792]),
  tanta: Object.freeze([347497]),
  mansoura: Object.freeze([360761]),
  sharmElSheikh: Object.freeze([349340, 361291]),
});

/** Landmarks by country code. */
export const COUNTRY_LANDMARKS = Object.freeze({
  EG: 'pyramids',
  TR: 'istanbul',
  SA: 'madinah',
  AE: 'dubai',
  MY: 'kualaLumpur',
  ID: 'borobudur',
  MA: 'marrakesh',
  DZ: 'marrakesh',
  TN: 'marrakesh',
  PK: 'lahore',
  US: 'newYork',
  GB: 'london',
  FR: 'paris',
  DE: 'berlin',
  NL: 'netherlands',
  AU: 'sydney',
  JP: 'japan',
});

/** Where a landmark stands, for those shown at their real direction. */
export const LANDMARK_LOCATIONS = Object.freeze({
  pyramids: Object.freeze({ latitude: 29.9792, longitude: 31.1342 }),
});

/** The Great Pyramid's x in the Giza art, in board points from the art's middle. */
export const GREAT_PYRAMID_X = 159.42;
/** The ground line on the design board. */
export const GROUND_Y = 700;
/** How high the pyramids may rise when they stand at their real direction, near an end of the sun's path. */
export const END_HEIGHT_LIMIT = 58;

/** The layer names a tone may use in place of a fixed colour. */
export const LAYERS = Object.freeze([
  'near', 'mid', 'far', 'lit', 'litFar', 'rim', 'skyLow', 'skyMid', 'skyTop',
]);

const PYRAMID_CITY_IDS = new Set(CITY_IDS.pyramids);
const PYRAMID_REGIONS = new Set(['11', '08']);

/**
 * @typedef {{ latitude: number, longitude: number }} Location
 * @typedef {{ id?: number, countryCode: string, region?: string | null, location?: Location }} CityLike
 */

const has = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

/**
 * The landmarks tried for a city, in order: its region's, the first whose city list holds
 * it, its country's. The same name may come more than once.
 * @param {CityLike} city
 * @returns {string[]}
 */
export function candidates(city) {
  const out = [];
  if (city.region !== undefined && city.region !== null && city.region !== '') {
    const key = `${city.countryCode}/${city.region}`;
    if (has(REGION_LANDMARKS, key)) out.push(REGION_LANDMARKS[key]);
  }
  if (city.id !== undefined && city.id !== null) {
    const byCity = ALL_CASES.find((name) => has(CITY_IDS, name) && CITY_IDS[name].includes(city.id));
    if (byCity !== undefined) out.push(byCity);
  }
  if (has(COUNTRY_LANDMARKS, city.countryCode)) out.push(COUNTRY_LANDMARKS[city.countryCode]);
  return out;
}

/**
 * True for a landmark that has art.
 * @param {string} name
 */
export function isDrawn(name) {
  return DRAWN.includes(name);
}

/**
 * True for a landmark that stands by water (its ground is the sea).
 * @param {string} name
 */
export function standsByWater(name) {
  return BY_WATER.includes(name);
}

/**
 * The landmark the automatic choice shows for a city: its first drawn candidate, or null
 * for none (the desert).
 * @param {CityLike} city
 * @returns {string | null}
 */
export function automaticLandmark(city) {
  return candidates(city).find(isDrawn) ?? null;
}

/**
 * True for the cities that look towards the pyramids at their real direction: Cairo and
 * Giza, and their regions.
 * @param {CityLike} city
 */
export function seesPyramidsDirection(city) {
  if (PYRAMID_CITY_IDS.has(city.id)) return true;
  return city.countryCode === 'EG' && PYRAMID_REGIONS.has(city.region);
}

const RADIANS = Math.PI / 180;

/**
 * The initial great-circle bearing from one place to another, in degrees from 0 up to
 * but not including 360 (the forward azimuth; Sinnott, Sky & Telescope 68, 1984).
 * @param {Location} from
 * @param {Location} to
 */
export function azimuth(from, to) {
  const phi1 = from.latitude * RADIANS;
  const phi2 = to.latitude * RADIANS;
  const deltaLambda = (to.longitude - from.longitude) * RADIANS;
  const y = Math.sin(deltaLambda) * Math.cos(phi2);
  const x = Math.cos(phi1) * Math.sin(phi2) - Math.sin(phi1) * Math.cos(phi2) * Math.cos(deltaLambda);
  let bearing = Math.atan2(y, x) / RADIANS;
  if (bearing < 0) bearing += 360;
  // A bearing a hair below zero rounds up to 360 when it is added.
  return bearing >= 360 ? 0 : bearing;
}

/**
 * Where a landmark stands: 'centred', or at the real direction from the city for the
 * pyramids seen from Cairo and Giza.
 * @param {string} name
 * @param {CityLike} city
 * @returns {'centred' | { azimuthDegrees: number }}
 */
export function placement(name, city) {
  if (name === 'pyramids' && city.location && seesPyramidsDirection(city)) {
    return { azimuthDegrees: azimuth(city.location, LANDMARK_LOCATIONS.pyramids) };
  }
  return 'centred';
}

// ---------------------------------------------------------------------------------------
// The art format: one shape per line, "day tone|night tone|x,y x,y ...".

/**
 * @typedef {{ kind: 'fixed', rgb: number }
 *   | { kind: 'mix', a: ColourSpec, b: ColourSpec, share: number }
 *   | { kind: 'layer', layer: string }} ColourSpec
 * @typedef {{ colour: ColourSpec, opacity: number }} Tone
 * @typedef {{ x: number, y: number }} Point
 * @typedef {{ day: Tone | null, night: Tone | null, points: Point[] }} ArtShape
 */

const HEX = /^#[0-9A-Fa-f]+$/;
const LAYER_SET = new Set(LAYERS);

/** A finite number written in the text, or null (an empty text is no number). */
function finiteNumber(text) {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/**
 * Reads a colour: "#" and hexadecimal digits, "mix(a;b;share)" or a layer name.
 * @param {string} text
 * @returns {ColourSpec | null} null when it cannot be read
 */
export function parseColour(text) {
  if (HEX.test(text)) {
    const n = parseInt(text.slice(1), 16);
    return { kind: 'fixed', rgb: n % 0x1000000 };
  }
  if (text.startsWith('mix(') && text.endsWith(')')) {
    const inner = text.slice(4, -1);
    const cuts = [];
    let depth = 0;
    for (let i = 0; i < inner.length; i++) {
      const c = inner[i];
      if (c === '(') depth++;
      else if (c === ')') depth--;
      else if (c === ';' && depth === 0) cuts.push(i);
    }
    if (cuts.length !== 2) return null;
    const a = parseColour(inner.slice(0, cuts[0]));
    const b = parseColour(inner.slice(cuts[0] + 1, cuts[1]));
    const share = finiteNumber(inner.slice(cuts[1] + 1));
    if (a === null || b === null || share === null) return null;
    return { kind: 'mix', a, b, share };
  }
  if (LAYER_SET.has(text)) return { kind: 'layer', layer: text };
  return null;
}

/**
 * Reads a tone: "-" for none, else a colour with an optional "@" and opacity.
 * @param {string} text
 * @returns {Tone | null}
 */
export function parseTone(text) {
  if (text === '-') return null;
  let colourText = text;
  let opacity = 1;
  const at = text.lastIndexOf('@');
  if (at >= 0) {
    const value = finiteNumber(text.slice(at + 1));
    if (value !== null) {
      colourText = text.slice(0, at);
      opacity = value;
    }
  }
  const colour = parseColour(colourText);
  return colour === null ? null : { colour, opacity };
}

/**
 * Reads landmark art. Malformed lines and points are skipped; a shape needs three
 * points and at least one tone.
 * @param {string} text
 * @returns {ArtShape[]}
 */
export function parseArt(text) {
  const shapes = [];
  // Art repeats a handful of tones over hundreds of lines: read each text once.
  const tones = new Map();
  const tone = (t) => {
    if (!tones.has(t)) tones.set(t, parseTone(t));
    return tones.get(t);
  };
  for (const line of text.split(/\r\n|\n|\r/)) {
    if (line === '') continue;
    const fields = line.split('|');
    if (fields.length !== 3) continue;
    const day = tone(fields[0]);
    const night = fields[1] === '=' ? day : tone(fields[1]);
    if (day === null && night === null) continue;
    const points = [];
    for (const item of fields[2].split(' ')) {
      if (item === '') continue;
      const pair = item.split(',');
      if (pair.length !== 2) continue;
      const x = finiteNumber(pair[0]);
      const y = finiteNumber(pair[1]);
      if (x === null || y === null) continue;
      points.push({ x, y });
    }
    if (points.length < 3) continue;
    shapes.push({ day, night, points });
  }
  return shapes;
}

/**
 * The Giza art made small about the Great Pyramid, for the pyramids shown at their real
 * direction near an end of the sun's path: the tallest point rises END_HEIGHT_LIMIT less a
 * tenth above the ground line.
 * @param {ArtShape[]} shapes
 * @returns {ArtShape[]}
 */
export function pyramidsAtDirection(shapes) {
  let tallest = -Infinity;
  for (const shape of shapes) {
    for (const p of shape.points) tallest = Math.max(tallest, GROUND_Y - p.y);
  }
  // No points, or none above the ground line: nothing to make small.
  if (!(tallest > 0)) tallest = 1;
  const scale = (END_HEIGHT_LIMIT - 0.1) / tallest;
  return shapes.map((shape) => ({
    day: shape.day,
    night: shape.night,
    points: shape.points.map((p) => ({
      x: GREAT_PYRAMID_X + (p.x - GREAT_PYRAMID_X) * scale,
      y: GROUND_Y - (GROUND_Y - p.y) * scale,
    })),
  }));
}

// ---------------------------------------------------------------------------------------
// Loading.

const loads = new Map();

/** The art's address beside the engine. */
function artUrl(name) {
  return new URL(`../data/landmarks/${name}`, import.meta.url);
}

async function readText(url) {
  if (url.protocol === 'file:') {
    // Outside a page (tests and tools under Node) the art is read from the disk.
    const { readFile } = await import('node:fs/promises');
    return readFile(url, 'utf8');
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Could not read the landmark art (${response.status})`);
  return response.text();
}

/**
 * A drawn landmark's parsed art. Each landmark is read and parsed once per page; requests
 * made while it loads share that load. A failed load is forgotten, so a later request
 * tries again.
 * @param {string} name
 * @returns {Promise<ArtShape[]>}
 */
export function art(name) {
  if (!isDrawn(name)) return Promise.reject(new Error(`No landmark art for: ${name}`));
  let load = loads.get(name);
  if (load === undefined) {
    load = readText(artUrl(name)).then(parseArt);
    loads.set(name, load);
    load.catch(() => {
      if (loads.get(name) === load) loads.delete(name);
    });
  }
  return load;
}

/**
 * @typedef {{ kind: 'desert' | 'sea' | 'oldCity' }
 *   | { kind: 'landmark', landmark: { name: string, standsByWater: boolean },
 *       placement: 'centred' | { azimuthDegrees: number }, art: ArtShape[] }} Scenery
 */

/**
 * Loads a scenery choice for a city: 'desert', 'sea' and 'oldCity' at once; 'automatic'
 * (or an empty choice) the city's landmark; any other choice as a landmark name. A name
 * without art gives the desert.
 * @param {string | null | undefined} choice
 * @param {CityLike} city
 * @returns {Promise<Scenery>}
 */
export async function scenery(choice, city) {
  if (choice === 'desert' || choice === 'sea' || choice === 'oldCity') return { kind: choice };
  const name = !choice || choice === 'automatic' ? automaticLandmark(city) : choice;
  if (name === null || !isDrawn(name)) return { kind: 'desert' };
  const where = placement(name, city);
  const shapes = await art(name);
  return {
    kind: 'landmark',
    landmark: { name, standsByWater: standsByWater(name) },
    placement: where,
    art: where === 'centred' ? shapes : pyramidsAtDirection(shapes),
  };
}

/**
 * The scenery loader as the pages know it: the city first, the choice defaulting to the
 * automatic one.
 * @param {CityLike} city
 * @param {string} [choice]
 */
export function loadScenery(city, choice = 'automatic') {
  return scenery(choice, city);
}

// ---------------------------------------------------------------------------------------
// Colours and shapes on the screen.

/**
 * @typedef {import('./colour.js').Colour} Colour
 * @typedef {import('./layout.js').Layout} Layout
 * @typedef {{ outline: Point[], colour: Colour | null }} Shape
 * @typedef {{
 *   horizon: Colour, skyMiddle: Colour, skyTop: Colour, land: Colour, night: number,
 *   ground: import('./ground.js').GroundModel, layout: Layout, layers: Record<string, Colour>,
 * }} Palette
 */

/**
 * The colours the art's layers stand for under a scene's sky, and how far into the night
 * it is: 0 with the sun at 0 degrees or higher, 1 at −10 or lower.
 * @param {{ appearance: import('./palette.js').Look, sunAltitudeDegrees: number }} scene
 * @param {Layout} layout
 * @returns {Palette}
 */
export function makePalette(scene, layout) {
  const stops = scene.appearance.skyStops;
  const horizon = stops[stops.length - 1];
  const skyMiddle = stops[2];
  const skyTop = stops[0];
  const land = scene.appearance.land;
  const night = Math.min(1, Math.max(0, -scene.sunAltitudeDegrees / 10));
  const far = mix(land, horizon, 0.55);
  const day = 1 - night;
  return {
    horizon, skyMiddle, skyTop, land, night,
    ground: groundFor(scene, layout),
    layout,
    layers: {
      near: land,
      mid: mix(land, horizon, 0.28),
      far,
      lit: mix(land, horizon, 0.16 * day),
      litFar: mix(far, horizon, 0.16 * day),
      rim: RIM_COLOUR,
      skyLow: horizon,
      skyMid: skyMiddle,
      skyTop,
    },
  };
}

const isRim = (paint) => paint.kind === 'layer' && paint.layer === 'rim';

/** A colour read from the art, for this palette and rim strength. */
function resolve(paint, palette, rim) {
  if (paint.kind === 'fixed') return hex(paint.rgb);
  if (paint.kind === 'layer') return palette.layers[paint.layer];
  const share = isRim(paint.b) ? paint.share * rim : paint.share;
  return mix(resolve(paint.a, palette, rim), resolve(paint.b, palette, rim), share);
}

function toneColour(tone, palette, rim) {
  const colour = resolve(tone.colour, palette, rim);
  return withAlpha(colour, colour.alpha * tone.opacity * (isRim(tone.colour) ? rim : 1));
}

/**
 * A shape's colour at a screen x: each tone resolved, the day colour turned towards the
 * night colour as the night deepens; a tone seen only by day fades out at night and one
 * seen only at night fades in. The rim layer follows the ground's warm rim at that x.
 * @param {Palette} palette
 * @param {{ day: Tone | null, night: Tone | null }} tones
 * @param {number} x screen x
 * @returns {Colour}
 */
export function paintColour(palette, tones, x) {
  const rim = Math.min((rimAlphaAt(palette.ground, x, palette.layout) * 1.1) / 0.5, 1);
  const { day, night } = tones;
  if (day && night) {
    return mix(toneColour(day, palette, rim), toneColour(night, palette, rim), palette.night);
  }
  if (day) {
    const c = toneColour(day, palette, rim);
    return withAlpha(c, c.alpha * (1 - palette.night));
  }
  const c = toneColour(night, palette, rim);
  return withAlpha(c, c.alpha * palette.night);
}

/**
 * The board x of the art's middle: the top of the sun's arc when centred; placed by
 * direction, shifted so that the Great Pyramid stands at that direction on the horizon
 * of a sky window facing south.
 * @param {'centred' | { azimuthDegrees: number }} where
 * @param {Layout} layout
 */
export function artMiddle(where, layout) {
  if (where === 'centred' || !where) return layout.centreX / layout.scaleX;
  const window = makeWindow(layout, 0);
  const x = windowPoint(window, offsetDegrees(window, where.azimuthDegrees), 0).x;
  return x / layout.scaleX - GREAT_PYRAMID_X;
}

const shapeCache = new WeakMap();
const NO_SHAPES = Object.freeze([]);

function makeShapes(scene, layout) {
  const scenery = scene.scenery;
  if (!scenery) return NO_SHAPES;
  if (scenery.kind === 'oldCity') {
    const land = scene.appearance.land;
    return Object.freeze(oldCityShapes(layout).map((outline) => ({ outline, colour: land })));
  }
  if (scenery.kind !== 'landmark') return NO_SHAPES;
  const palette = makePalette(scene, layout);
  const middle = artMiddle(scenery.placement, layout);
  const { scaleX, scaleY } = layout;
  return Object.freeze(scenery.art.map((shape) => {
    const outline = shape.points.map((p) => ({ x: (p.x + middle) * scaleX, y: p.y * scaleY }));
    return { outline, colour: paintColour(palette, shape, outline[0].x) };
  }));
}

/**
 * The shapes to draw for a scene on a layout, in drawing order, each with its outline in
 * screen points and its colour: the old city, or the landmark's art placed and coloured.
 * Made once per scene and layout and shared by the painter and the backdrop model.
 * @param {{ scenery?: Scenery, appearance: import('./palette.js').Look, sunAltitudeDegrees: number }} scene
 * @param {Layout} layout
 * @returns {readonly Shape[]}
 */
export function landmarkShapes(scene, layout) {
  let byLayout = shapeCache.get(scene);
  if (byLayout === undefined) {
    byLayout = new WeakMap();
    shapeCache.set(scene, byLayout);
  }
  let shapes = byLayout.get(layout);
  if (shapes === undefined) {
    shapes = makeShapes(scene, layout);
    byLayout.set(layout, shapes);
  }
  return shapes;
}
