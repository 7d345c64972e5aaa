// The colour the painter puts at any point of the picture, worked out from the scene's
// numbers without reading a pixel: the sky gradient, the twilight glows, the sun and its
// glow, the moon and its glow, the ground and the landmark shapes. Labels sample it to
// pick a readable colour; the star field uses its twilight glow to fade stars.

import { mix, over, withAlpha } from './colour.js';
import { SKY_STOP_POSITIONS, TWILIGHT_GLOW_COLOUR } from './palette.js';
import { pointOnArc } from './layout.js';
import { groundFor, groundColourAt, landY } from './ground.js';
import { landmarkShapes } from './landmark.js';
import { twilightGlows } from './scene.js';

/**
 * @typedef {import('./colour.js').Colour} Colour
 * @typedef {import('./layout.js').Layout} Layout
 * @typedef {import('./layout.js').Point} Point
 * @typedef {import('./palette.js').Look} Look
 * @typedef {import('./scene.js').Scene} Scene
 * @typedef {{ centre: Point, radius: number, colour: Colour, glowRadius: number, glowAlpha: number }} MoonDisc
 * @typedef {{ outline: Point[], colour: Colour | null }} Shape
 */

/** The WCAG contrast ratio a label needs against everything behind it. */
export const MINIMUM_RATIO = 4.5;

const HORIZON_POSITION = SKY_STOP_POSITIONS[SKY_STOP_POSITIONS.length - 1];
const TWILIGHT_RADIUS = 600;
const TWILIGHT_SQUASH = 400 / 600;
const SUN_GLOW_INNER = 44;
const SUN_GLOW_OUTER = 164;
const SUN_GLOW_INNER_SHARE = 0.6;

/**
 * The sky gradient's colour at a screen height; below the horizon the horizon colour holds.
 * @param {number} y
 * @param {Look} look
 * @param {Layout} layout
 * @returns {Colour}
 */
export function gradientColour(y, look, layout) {
  const position = Math.min(1, Math.max(0, y / layout.horizonY)) * HORIZON_POSITION;
  const stops = look.skyStops;
  for (let i = 0; i + 1 < SKY_STOP_POSITIONS.length; i++) {
    const top = SKY_STOP_POSITIONS[i];
    const bottom = SKY_STOP_POSITIONS[i + 1];
    if (bottom >= position) return mix(stops[i], stops[i + 1], (position - top) / (bottom - top));
  }
  return stops[stops.length - 1];
}

/**
 * The twilight glow at a point: an ellipse around its centre on the horizon, 600 points wide (at
 * scale 1) and two thirds as tall, fading linearly from its centre.
 * @param {number} strength
 * @param {Point} centre
 * @param {Point} point
 * @param {Layout} layout
 * @returns {Colour}
 */
export function twilightGlow(strength, centre, point, layout) {
  const rx = TWILIGHT_RADIUS * layout.uniformScale;
  const ry = rx * TWILIGHT_SQUASH;
  const d = Math.hypot((point.x - centre.x) / rx, (point.y - centre.y) / ry);
  return withAlpha(TWILIGHT_GLOW_COLOUR, d >= 1 ? 0 : strength * (1 - d));
}

/**
 * The sun's glow at a distance from its centre: the glow's alpha over the disc, falling to
 * 0.6 of it 44 points (× scale) beyond the rim and to nothing 164 points beyond.
 * @param {Colour} glow the look's sun glow, with its alpha
 * @param {number} distance
 * @param {number} radius the disc's radius
 * @param {number} scale
 * @returns {Colour}
 */
export function sunGlow(glow, distance, radius, scale) {
  const inner = radius + SUN_GLOW_INNER * scale;
  const outer = radius + SUN_GLOW_OUTER * scale;
  const a = glow.alpha;
  let alpha;
  if (distance <= radius) alpha = a;
  else if (distance <= inner) alpha = a + (a * SUN_GLOW_INNER_SHARE - a) * ((distance - radius) / (inner - radius));
  else if (distance < outer) alpha = a * SUN_GLOW_INNER_SHARE * (1 - (distance - inner) / (outer - inner));
  else alpha = 0;
  return withAlpha(glow, alpha);
}

/**
 * Even-odd inside test by a ray towards positive x; half-open on y so that a ray through
 * a vertex counts it once.
 * @param {Point} point
 * @param {Point[]} outline closed from the last point back to the first
 */
export function isInside(point, outline) {
  if (outline.length <= 2) return false;
  let inside = false;
  for (let i = 0, j = outline.length - 1; i < outline.length; j = i++) {
    const a = outline[i];
    const b = outline[j];
    if ((a.y > point.y) !== (b.y > point.y)
      && point.x < ((b.x - a.x) * (point.y - a.y)) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

const hasSun = (scene) => scene.sunAngleDegrees !== null && scene.sunAngleDegrees !== undefined;

/**
 * The sky's own light at a point: the gradient, the twilight glows and the sun's glow,
 * without the sun's disc or the moon. It is what the landmark's see-through shapes let
 * through.
 * @param {Point} point
 * @param {Scene} scene
 * @param {Layout} layout
 * @returns {Colour}
 */
export function skyLight(point, scene, layout) {
  const look = scene.appearance;
  let colour = gradientColour(point.y, look, layout);
  for (const glow of twilightGlows(scene, layout)) {
    colour = over(colour, twilightGlow(glow.alpha, glow.centre, point, layout));
  }
  if (hasSun(scene)) {
    const radius = (look.sunDiameter / 2) * layout.uniformScale;
    const d = distance(point, pointOnArc(layout, scene.sunAngleDegrees));
    colour = over(colour, sunGlow(look.sunGlow, d, radius, layout.uniformScale));
  }
  return colour;
}

/**
 * The sky at a point with its glows, the sun and the moon, in the painter's order: the
 * glows and the sun's glow lie under the ground, and the sun and moon are clipped to the
 * sky, so a point on the ground is the ground's colour alone.
 * @param {Point} point
 * @param {Scene} scene
 * @param {Layout} layout
 * @param {MoonDisc | null} [moonDisc]
 * @returns {Colour}
 */
export function skyAndGround(point, scene, layout, moonDisc = null) {
  const ground = groundColourAt(groundFor(scene, layout), point, layout);
  if (ground !== null) return ground;
  const look = scene.appearance;
  if (hasSun(scene)) {
    const radius = (look.sunDiameter / 2) * layout.uniformScale;
    // The disc is drawn last of all the sky and is opaque: nothing shows through it.
    if (distance(point, pointOnArc(layout, scene.sunAngleDegrees)) <= radius) return look.sunDisc;
  }
  let colour = skyLight(point, scene, layout);
  if (moonDisc) {
    const d = distance(point, moonDisc.centre);
    if (d <= moonDisc.radius) return over(colour, moonDisc.colour);
    if (d < moonDisc.glowRadius && moonDisc.glowAlpha > 0) {
      const strength = moonDisc.glowAlpha * (1 - (d - moonDisc.radius) / (moonDisc.glowRadius - moonDisc.radius));
      colour = over(colour, withAlpha(moonDisc.colour, strength));
    }
  }
  return colour;
}

/**
 * The landmark shapes of a scene on a layout, in drawing order: the landmark's art or the
 * old city, the same shapes the painter fills, made once per scene and layout.
 * @param {Scene} scene
 * @param {Layout} layout
 * @returns {readonly Shape[]}
 */
export function sceneShapes(scene, layout) {
  return landmarkShapes(scene, layout);
}

/**
 * The colour painted at a point: sky, glows, sun, moon and ground, then, above the land
 * line only, every landmark shape that holds the point, in drawing order. Under a shape
 * only the sky's own light shows: the sun and the moon stand behind the buildings.
 * @param {Point} point
 * @param {Scene} scene
 * @param {Layout} layout
 * @param {MoonDisc | null} [moonDisc]
 * @param {readonly Shape[]} [shapes] the scene's landmark shapes; by default sceneShapes()
 * @returns {Colour}
 */
export function backdrop(point, scene, layout, moonDisc = null, shapes = sceneShapes(scene, layout)) {
  if (shapes.length === 0 || point.y >= landY(point.x, layout)) return skyAndGround(point, scene, layout, moonDisc);
  const holding = shapes.filter((shape) => isInside(point, shape.outline));
  if (holding.length === 0) return skyAndGround(point, scene, layout, moonDisc);
  let colour = groundColourAt(groundFor(scene, layout), point, layout) ?? skyLight(point, scene, layout);
  for (const shape of holding) colour = over(colour, shape.colour ?? scene.appearance.land);
  return colour;
}
