// The ground under the sky, in layers: a far ridge (over the sea, the far shores), the land
// or water with a vertical gradient, a near dune (land only), the sun's light on the water
// and a warm rim along the land's top edge when the sun is low. The edges are chains of
// cubic Bézier curves on the design board; the painter fills the same outlines and the
// backdrop model reads the colours from here, so both agree point for point.

import { pointOnArc, HORIZON_Y_DESIGN } from './layout.js';
import { hex, mix, over, withAlpha } from './colour.js';
import { interpolate } from './palette.js';
import { twilightGlows } from './scene.js';

/**
 * @typedef {import('./layout.js').Layout} Layout
 * @typedef {import('./layout.js').Point} Point
 * @typedef {import('./colour.js').Colour} Colour
 * @typedef {readonly [Point, Point, Point, Point]} Curve
 * @typedef {(x: number, layout: Layout) => number} Edge
 * @typedef {{
 *   ridge: Colour, landTop: Colour, landMiddle: Colour, landBottom: Colour,
 *   rimAlpha: number, lightAlpha: number, duneTop: Colour, duneBottom: Colour,
 *   lightColour: Colour, lightHalfWidth: number, rimCentreX: number,
 * }} GroundModel
 */

function chain(...curves) {
  return Object.freeze(curves.map((c) => Object.freeze([
    Object.freeze({ x: c[0], y: c[1] }), Object.freeze({ x: c[2], y: c[3] }),
    Object.freeze({ x: c[4], y: c[5] }), Object.freeze({ x: c[6], y: c[7] }),
  ])));
}

/** The land's top edge. */
export const LAND_CURVES = chain(
  [0, 700, 200, 680, 380, 715, 600, 700],
  [600, 700, 820, 685, 1000, 690, 1200, 702],
  [1200, 702, 1400, 714, 1380, 696, 1440, 700],
);
/** The far ridge behind the land. */
export const RIDGE_CURVES = chain(
  [0, 694, 120, 684, 260, 690, 380, 686],
  [380, 686, 500, 682, 640, 680, 820, 690],
  [820, 690, 1000, 700, 1100, 684, 1240, 692],
  [1240, 692, 1380, 700, 1380, 688, 1440, 690],
);
/** The near dune at the bottom of the land. */
export const DUNE_CURVES = chain(
  [0, 812, 180, 790, 420, 800, 640, 822],
  [640, 822, 860, 844, 1060, 840, 1260, 808],
  [1260, 808, 1360, 792, 1400, 800, 1440, 806],
);
/** The far shores over the sea, rising a little at both ends. */
export const SHORE_CURVES = chain(
  [0, 690, 90, 690, 170, 696, 260, 700],
  [260, 700, 600, 700, 900, 700, 1200, 700],
  [1200, 700, 1300, 699, 1370, 693, 1440, 692],
);

export const RIM_COLOUR = Object.freeze(hex(0xffb070));
/** Depth of the rim band below the land edge, in board points. */
export const RIM_WIDTH = 2;
/** Share of the rim's strength left far from the sun. */
export const RIM_FAR_SHARE = 0.2;
/** Distance, as a share of the screen width, over which the rim fades to its far share. */
export const RIM_FADE_WIDTH = 0.6;
export const LAND_GRADIENT_TOP = 700;
export const LAND_GRADIENT_MIDDLE = 770;
export const DUNE_GRADIENT_TOP = 790;
export const SCREEN_BOTTOM = 900;
/** How far below the horizon the light on the water reaches, as a share of the water's depth. */
export const LIGHT_REACH = 1.3;
export const BLACK = Object.freeze(hex(0x000000));

// Curves of sun altitude, highest first, read with interpolate().
const RIM_STRENGTH = Object.freeze([[8, 0], [4, 0.4], [0, 0.4], [-2, 0]]);
const LIGHT_ON_WATER = Object.freeze([[20, 0.22], [6, 0.38], [0, 0.45], [-4, 0.22], [-8, 0]]);
const LIGHT_HALF_WIDTH = Object.freeze([[20, 34], [0, 90]]);

const BISECTION_STEPS = 30;

/** One coordinate of a cubic Bézier curve at parameter t. */
function bezier(a, b, c, d, t) {
  const u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

/**
 * The board y of an edge at a board x: the first curve that reaches x is searched by
 * bisection on its parameter (every curve here runs left to right); past the last curve
 * its end point holds.
 * @param {readonly Curve[]} curves
 * @param {number} boardX
 */
export function curveY(curves, boardX) {
  const curve = curves.find((c) => c[3].x >= boardX);
  if (curve === undefined) return curves[curves.length - 1][3].y;
  const [p0, p1, p2, p3] = curve;
  let lo = 0;
  let hi = 1;
  let mid = 0.5;
  for (let i = 0; i < BISECTION_STEPS; i++) {
    mid = (lo + hi) / 2;
    if (bezier(p0.x, p1.x, p2.x, p3.x, mid) < boardX) lo = mid;
    else hi = mid;
  }
  return bezier(p0.y, p1.y, p2.y, p3.y, mid);
}

/** The board x under a screen x; mirrored layouts read the board from the right. */
function boardXAt(x, layout) {
  return (layout.isMirrored ? layout.width - x : x) / layout.scaleX;
}

/**
 * Screen y of an edge along the horizon at screen x. Its rises and dips are scaled about
 * the horizon line by the uniform scale, as the landmark art standing on it is; scaled by
 * the screen's height they would outgrow the art's foot on a tall screen and show sky
 * under it.
 */
function horizonEdgeY(curves, x, layout) {
  return layout.horizonY + (curveY(curves, boardXAt(x, layout)) - HORIZON_Y_DESIGN) * layout.uniformScale;
}

/** Screen y of a board edge at screen x, scaled with the screen's height. */
function edgeY(curves, x, layout) {
  return curveY(curves, boardXAt(x, layout)) * layout.scaleY;
}

/**
 * The land's top edge at screen x; over the sea, the horizon line.
 * @type {Edge}
 */
export function landY(x, layout) {
  return layout.ground === 'sea' ? layout.horizonY : horizonEdgeY(LAND_CURVES, x, layout);
}

/**
 * The ridge's top edge at screen x; over the sea, the far shores.
 * @type {Edge}
 */
export function ridgeY(x, layout) {
  return horizonEdgeY(layout.ground === 'sea' ? SHORE_CURVES : RIDGE_CURVES, x, layout);
}

/**
 * The dune's top edge at screen x; over the sea there is no dune: the bottom of the screen.
 * @type {Edge}
 */
export function duneY(x, layout) {
  return layout.ground === 'sea' ? layout.height : edgeY(DUNE_CURVES, x, layout);
}

/**
 * Where the sky ends at screen x: the higher of the land and the ridge.
 * @type {Edge}
 */
export function groundTopY(x, layout) {
  return Math.min(landY(x, layout), ridgeY(x, layout));
}

/**
 * A closed outline of everything below an edge, sampled every 8 board points.
 * @param {Layout} layout
 * @param {Edge} edge one of landY, ridgeY, duneY, groundTopY
 * @returns {Point[]}
 */
export function outline(layout, edge) {
  const step = 8 * layout.scaleX;
  const points = [];
  for (let i = 0; i * step <= layout.width; i++) {
    const x = i * step;
    points.push({ x, y: edge(x, layout) });
  }
  points.push({ x: layout.width, y: edge(layout.width, layout) });
  points.push({ x: layout.width, y: layout.height });
  points.push({ x: 0, y: layout.height });
  return points;
}

/**
 * The x the rim and the light on the water centre on: the sun on its arc, or without a
 * sun the centre of the strongest twilight glow (the east end on a tie).
 */
function rimCentreXOf(scene, layout) {
  if (scene.sunAngleDegrees !== null && scene.sunAngleDegrees !== undefined) {
    return pointOnArc(layout, scene.sunAngleDegrees).x;
  }
  const glows = twilightGlows(scene, layout);
  return glows.reduce((best, glow) => (glow.alpha > best.alpha ? glow : best), glows[0]).centre.x;
}

/**
 * The ground's colours and light for a scene on a layout.
 * @param {{ appearance: import('./palette.js').Look, sunAltitudeDegrees: number,
 *   sunAngleDegrees: number | null, eastGlowAlpha: number, westGlowAlpha: number,
 *   glowUnderSun?: import('./scene.js').GlowUnderSun | null, facesNorth?: boolean }} scene
 * @param {Layout} layout
 * @returns {GroundModel}
 */
export function makeGround(scene, layout) {
  const look = scene.appearance;
  const horizon = look.skyStops[look.skyStops.length - 1];
  const land = look.land;
  const altitude = scene.sunAltitudeDegrees;
  const isSea = layout.ground === 'sea';
  return {
    ridge: mix(horizon, land, isSea ? 0.72 : 0.55),
    landTop: isSea ? mix(horizon, land, 0.45) : mix(land, horizon, 0.16),
    landMiddle: isSea ? mix(look.skyStops[1], land, 0.62) : land,
    landBottom: mix(land, BLACK, isSea ? 0.3 : 0.45),
    rimAlpha: isSea ? 0 : interpolate(altitude, RIM_STRENGTH),
    lightAlpha: isSea ? interpolate(altitude, LIGHT_ON_WATER) : 0,
    duneTop: mix(land, BLACK, 0.3),
    duneBottom: mix(land, BLACK, 0.6),
    lightColour: withAlpha(look.sunGlow, 1),
    lightHalfWidth: interpolate(altitude, LIGHT_HALF_WIDTH) * layout.scaleX,
    rimCentreX: rimCentreXOf(scene, layout),
  };
}

// One ground model per scene and layout, dropped with either of them.
const cache = new WeakMap();

/**
 * The ground model for a scene and layout, made once and shared by everything that
 * samples colours for that picture.
 * @param {object} scene
 * @param {Layout} layout
 * @returns {GroundModel}
 */
export function groundFor(scene, layout) {
  let byLayout = cache.get(scene);
  if (byLayout === undefined) {
    byLayout = new WeakMap();
    cache.set(scene, byLayout);
  }
  let ground = byLayout.get(layout);
  if (ground === undefined) {
    ground = makeGround(scene, layout);
    byLayout.set(layout, ground);
  }
  return ground;
}

/**
 * The rim's strength at screen x: full under the sun, a fifth of it 0.6 screen widths away.
 * @param {GroundModel} ground
 * @param {number} x
 * @param {Layout} layout
 */
export function rimAlphaAt(ground, x, layout) {
  const fade = Math.min(Math.abs(x - ground.rimCentreX) / (layout.width * RIM_FADE_WIDTH), 1);
  return ground.rimAlpha * (1 - (1 - RIM_FAR_SHARE) * fade);
}

/**
 * Strength of the sun's light on the water at a point: an elliptical pool under the sun,
 * narrow when the sun is high. Null where there is no light at all (no light on this
 * ground, or a point above the horizon line).
 * @param {GroundModel} ground
 * @param {Point} p
 * @param {Layout} layout
 * @returns {number | null}
 */
export function lightAlphaAt(ground, p, layout) {
  if (ground.lightAlpha === 0 || p.y < layout.horizonY) return null;
  const depth = (layout.height - layout.horizonY) * LIGHT_REACH;
  const dx = (p.x - ground.rimCentreX) / ground.lightHalfWidth;
  const dy = (p.y - layout.horizonY) / depth;
  const d = Math.hypot(dx, dy);
  return d >= 1 ? 0 : ground.lightAlpha * (1 - d);
}

/**
 * A vertical gradient through (board y, colour) stops, read at a screen y.
 * @param {ReadonlyArray<readonly [number, Colour]>} stops top first
 * @param {number} y screen y
 * @param {Layout} layout
 * @returns {Colour}
 */
export function gradientAt(stops, y, layout) {
  const boardY = y / layout.scaleY;
  if (boardY <= stops[0][0]) return stops[0][1];
  for (let i = 0; i + 1 < stops.length; i++) {
    const [y0, c0] = stops[i];
    const [y1, c1] = stops[i + 1];
    if (boardY <= y1) return y1 === y0 ? c1 : mix(c0, c1, (boardY - y0) / (y1 - y0));
  }
  return stops[stops.length - 1][1];
}

/**
 * The ground's colour at a point, as the painter fills it, or null in the sky.
 * @param {GroundModel} ground
 * @param {Point} p
 * @param {Layout} layout
 * @returns {Colour | null}
 */
export function groundColourAt(ground, p, layout) {
  const land = landY(p.x, layout);
  if (p.y < land) return p.y >= ridgeY(p.x, layout) ? ground.ridge : null;
  let colour = p.y >= duneY(p.x, layout)
    ? gradientAt([[DUNE_GRADIENT_TOP, ground.duneTop], [SCREEN_BOTTOM, ground.duneBottom]], p.y, layout)
    : gradientAt([
      [LAND_GRADIENT_TOP, ground.landTop],
      [LAND_GRADIENT_MIDDLE, ground.landMiddle],
      [SCREEN_BOTTOM, ground.landBottom],
    ], p.y, layout);
  const light = lightAlphaAt(ground, p, layout);
  if (light !== null && light > 0) colour = over(colour, withAlpha(ground.lightColour, light));
  if (ground.rimAlpha > 0 && p.y - land < RIM_WIDTH * layout.scaleY) {
    colour = over(colour, withAlpha(RIM_COLOUR, rimAlphaAt(ground, p.x, layout)));
  }
  return colour;
}

