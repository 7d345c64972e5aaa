// The shapes drawn on the horizon for a scene on a layout: the old city, or the landmark's
// art placed and coloured.

import { oldCityShapes } from '../oldcity.js';
import { makePalette, paintColour } from './colours.js';
import { artMiddle, standsBeyondLand } from './direction.js';
import { ART_HALF_WIDTH, sidesReached } from './art.js';
import { HORIZON_Y_DESIGN } from '../layout.js';

/**
 * @typedef {import('../colour.js').Colour} Colour
 * @typedef {import('../layout.js').Layout} Layout
 * @typedef {import('./art.js').Point} Point
 * @typedef {import('./load.js').Scenery} Scenery
 * @typedef {{ outline: Point[], colour: Colour | null }} Shape
 */

const shapeCache = new WeakMap();
const NO_SHAPES = Object.freeze([]);

// A shape cut by a side of the board and no wider than this, in board points, is a piece
// of something standing off the board (a palm, a tower, a cable): drawn out to a screen
// edge further away it would become a slab, so on a screen wider than the art it is left
// out.
const FRAGMENT_WIDTH = 60;

/**
 * Where an art point lands on a screen. The art is scaled evenly, by the smaller of the
 * screen's two scales, so that no screen shape stretches it; it stands on the horizon
 * line about its middle, and the ground fills whatever of the screen it leaves.
 * @param {'centred' | { azimuthDegrees: number }} where
 * @param {Layout} layout
 * @returns {(p: Point) => Point}
 */
export function artPlacement(where, layout) {
  const middle = artMiddle(where, layout);
  const s = layout.uniformScale;
  return (p) => ({ x: middle + p.x * s, y: layout.horizonY + (p.y - HORIZON_Y_DESIGN) * s });
}

function widthOf(shape) {
  let lo = Infinity;
  let hi = -Infinity;
  for (const p of shape.points) {
    lo = Math.min(lo, p.x);
    hi = Math.max(hi, p.x);
  }
  return hi - lo;
}

/**
 * The art's outlines on a screen, each with the shape it came from. Centred art on a
 * screen wider than it keeps running off the screen's sides as it ran off the board's:
 * a shape across the whole art (the water, the desert, the far hills and town) is drawn
 * out to the screen's width, keeping its height; a wider shape cut by one side has the
 * points on that side moved out to the screen's edge; a narrow piece cut by a side is
 * left out. Everything else keeps its even scale.
 * @param {Scenery & { kind: 'landmark' }} scenery
 * @param {Layout} layout
 * @returns {{ shape: import('./art.js').ArtShape, outline: Point[] }[]}
 */
export function artOutlines(scenery, layout) {
  const place = artPlacement(scenery.placement, layout);
  const fits = standsBeyondLand(scenery.placement) || !(layout.scaleX > layout.uniformScale);
  if (fits) return scenery.art.map((shape) => ({ shape, outline: shape.points.map(place) }));
  const middle = artMiddle(scenery.placement, layout);
  const out = [];
  for (const shape of scenery.art) {
    const { left, right } = sidesReached(shape);
    let outline;
    if (left && right) {
      outline = shape.points.map((p) => ({ ...place(p), x: middle + p.x * layout.scaleX }));
    } else if (left || right) {
      if (widthOf(shape) <= FRAGMENT_WIDTH) continue;
      outline = shape.points.map((p) => {
        const q = place(p);
        if (p.x <= -ART_HALF_WIDTH) q.x = 0;
        else if (p.x >= ART_HALF_WIDTH) q.x = layout.width;
        return q;
      });
    } else {
      outline = shape.points.map(place);
    }
    out.push({ shape, outline });
  }
  return out;
}

function makeShapes(scene, layout) {
  const scenery = scene.scenery;
  if (!scenery) return NO_SHAPES;
  if (scenery.kind === 'oldCity') {
    const land = scene.appearance.land;
    return Object.freeze(oldCityShapes(layout).map((outline) => ({ outline, colour: land })));
  }
  if (scenery.kind !== 'landmark') return NO_SHAPES;
  const palette = makePalette(scene, layout);
  return Object.freeze(artOutlines(scenery, layout).map(({ shape, outline }) => (
    { outline, colour: paintColour(palette, shape, outline[0].x) })));
}

/**
 * The shapes to draw for a scene on a layout, in drawing order, each with its outline in
 * screen points and its colour: the old city, or the landmark's art placed and coloured.
 * Made once per scene and layout and shared by the painter and the backdrop model.
 * @param {{ scenery?: Scenery, appearance: import('../palette.js').Look, sunAltitudeDegrees: number }} scene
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
