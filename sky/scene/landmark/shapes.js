// The shapes drawn on the horizon for a scene on a layout: the old city, or the landmark's
// art placed and coloured.

import { oldCityShapes } from '../oldcity.js';
import { makePalette, paintColour } from './colours.js';
import { artMiddle } from './direction.js';

/**
 * @typedef {import('../colour.js').Colour} Colour
 * @typedef {import('../layout.js').Layout} Layout
 * @typedef {import('./art.js').Point} Point
 * @typedef {import('./load.js').Scenery} Scenery
 * @typedef {{ outline: Point[], colour: Colour | null }} Shape
 */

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
