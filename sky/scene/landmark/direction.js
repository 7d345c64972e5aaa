// Where a landmark stands: centred over the sun's arc, or, for the pyramids seen from
// Cairo and Giza, at their real direction, made small near an end of the sun's path.

import { makeWindow, offsetDegrees, windowPoint } from '../layout.js';
import { CITY_IDS } from './choice.js';
import { sidesReached } from './art.js';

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

const PYRAMID_CITY_IDS = new Set(CITY_IDS.pyramids);
const PYRAMID_REGIONS = new Set(['11', '08']);

/**
 * @typedef {{ latitude: number, longitude: number }} Location
 * @typedef {import('./choice.js').CityLike} CityLike
 * @typedef {import('./art.js').ArtShape} ArtShape
 * @typedef {import('../layout.js').Layout} Layout
 */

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

/**
 * The Giza art made small about the Great Pyramid, for the pyramids shown at their real
 * direction near an end of the sun's path: the tallest point rises END_HEIGHT_LIMIT less a
 * tenth above the ground line. Made small, the art no longer reaches the screen's sides,
 * so the shapes that run off its sides (the desert strips, the plateau, the palms cut by
 * the edge) would end in mid-air: they are left out, and the scene stands on the real
 * land instead. What lies under the ground line keeps its depth, so that the land, which
 * hides it, leaves no gap under a foot where its edge dips.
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
  return shapes
    .filter((shape) => {
      const sides = sidesReached(shape);
      return !sides.left && !sides.right;
    })
    .map((shape) => ({
      day: shape.day,
      night: shape.night,
      points: shape.points.map((p) => ({
        x: GREAT_PYRAMID_X + (p.x - GREAT_PYRAMID_X) * scale,
        y: p.y > GROUND_Y ? p.y : GROUND_Y - (GROUND_Y - p.y) * scale,
      })),
    }));
}

/** True for art placed at a real direction and made small: it stands beyond the land. */
export function standsBeyondLand(where) {
  return Boolean(where) && where !== 'centred';
}

/**
 * The screen x of the art's middle: the top of the sun's arc when centred; placed by
 * direction, shifted so that the Great Pyramid stands at that direction on the horizon
 * of a sky window facing south.
 * @param {'centred' | { azimuthDegrees: number }} where
 * @param {Layout} layout
 */
export function artMiddle(where, layout) {
  if (where === 'centred' || !where) return layout.centreX;
  const window = makeWindow(layout, 0);
  const x = windowPoint(window, offsetDegrees(window, where.azimuthDegrees), 0).x;
  return x - GREAT_PYRAMID_X * layout.uniformScale;
}
