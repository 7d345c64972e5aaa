// The landmark art's text format and its reader: one shape per line,
// "day tone|night tone|x,y x,y ...", where a tone is "-" for none or a colour with an
// optional "@" and opacity, and a night tone of "=" repeats the day tone.

/** The layer names a tone may use in place of a fixed colour. */
export const LAYERS = Object.freeze([
  'near', 'mid', 'far', 'lit', 'litFar', 'rim', 'skyLow', 'skyMid', 'skyTop',
]);

/**
 * A colour as the art writes it (a fixed colour, a mix of two, or a layer name); it becomes
 * a real colour only against a palette (colours.js).
 * @typedef {{ kind: 'fixed', rgb: number }
 *   | { kind: 'mix', a: ArtColour, b: ArtColour, share: number }
 *   | { kind: 'layer', layer: string }} ArtColour
 * @typedef {{ colour: ArtColour, opacity: number }} Tone
 * @typedef {{ x: number, y: number }} Point
 * @typedef {{ day: Tone | null, night: Tone | null, points: Point[] }} ArtShape
 */

/** The art runs this far either side of its middle, in board points: the board's width. */
export const ART_HALF_WIDTH = 720;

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
 * @returns {ArtColour | null} null when it cannot be read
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
 * The sides of the art a shape runs off: drawn for the board, such a shape has points on
 * the art's left or right edge, where the screen's edge cut it.
 * @param {ArtShape} shape
 * @returns {{ left: boolean, right: boolean }}
 */
export function sidesReached(shape) {
  let left = false;
  let right = false;
  for (const p of shape.points) {
    if (p.x <= -ART_HALF_WIDTH) left = true;
    if (p.x >= ART_HALF_WIDTH) right = true;
  }
  return { left, right };
}
