// The landmark's colours under a scene's sky: what the art's layers stand for, and each
// shape's colour for the sun's height and the ground's warm rim.

import { hex, mix, withAlpha } from '../colour.js';
import { groundFor, rimAlphaAt, RIM_COLOUR } from '../ground.js';

/**
 * @typedef {import('../colour.js').Colour} Colour
 * @typedef {import('../layout.js').Layout} Layout
 * @typedef {import('./art.js').Tone} Tone
 * @typedef {{
 *   horizon: Colour, skyMiddle: Colour, skyTop: Colour, land: Colour, night: number,
 *   ground: import('../ground.js').GroundModel, layout: Layout, layers: Record<string, Colour>,
 * }} Palette
 */

/**
 * The colours the art's layers stand for under a scene's sky, and how far into the night
 * it is: 0 with the sun at 0 degrees or higher, 1 at −10 or lower.
 * @param {{ appearance: import('../palette.js').Look, sunAltitudeDegrees: number }} scene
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
