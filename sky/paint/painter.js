// Paints one frame on a 2D canvas: the soft background (sky, twilight glows, the sun's
// glow, the layered ground, a faint grain), then the sharp overlay, then the labels.
// Everything is in points: the caller has already set the transform from points to device
// pixels, so only the labels' halo blur, which the canvas measures in device pixels,
// needs the pixel ratio.

import { css, withAlpha } from '../scene/colour.js';
import { SKY_STOP_POSITIONS, TWILIGHT_GLOW_COLOUR } from '../scene/palette.js';
import { pointOnArc } from '../scene/layout.js';
import {
  groundFor, outline, landY, ridgeY, duneY, RIM_COLOUR, RIM_WIDTH, RIM_FAR_SHARE,
  RIM_FADE_WIDTH, LAND_GRADIENT_TOP, LAND_GRADIENT_MIDDLE, DUNE_GRADIENT_TOP, SCREEN_BOTTOM,
  LIGHT_REACH,
} from '../scene/ground.js';
import { litOutline } from '../scene/moondisc.js';
import { twilightGlows } from '../scene/scene.js';
import { LINE_STYLES } from '../scene/overlay.js';
import { grainTile, defaultCanvasMaker, GRAIN_SIDE, GRAIN_STRENGTH } from './grain.js';

/** Label fonts for English: Plex Sans first, its Arabic face for any Arabic in a name. */
export const DEFAULT_FONT_FAMILY = '"IBM Plex Sans", "IBM Plex Sans Arabic", system-ui, sans-serif';
/** Label fonts for Arabic: Plex Sans Arabic first, whose Latin digits and signs match. */
export const DEFAULT_ARABIC_FONT_FAMILY = '"IBM Plex Sans Arabic", "IBM Plex Sans", system-ui, sans-serif';

// The twilight glow: an ellipse 600 board points wide either side of an arc end, two
// thirds as tall; strengths at or below the threshold are not worth a fill.
const TWILIGHT_RADIUS = 600;
const TWILIGHT_SQUASH = 400 / 600;
const TWILIGHT_THRESHOLD = 0.001;
// The sun's glow: full over the disc, 0.6 of it 44 points out, nothing 164 points out.
const SUN_GLOW_INNER = 44;
const SUN_GLOW_OUTER = 164;
const SUN_GLOW_INNER_SHARE = 0.6;
// Labels: the halo's opacity and blur (board points), and the text box, 1.25 sizes tall
// with the baseline 0.95 sizes below its top, centred in each line.
const HALO_ALPHA = 0.9;
const HALO_BLUR = 8;
const TEXT_BOX = 1.25;
const BASELINE = 0.95;
const FULL_TURN = 2 * Math.PI;
// A mark's casing shows half the mark's width either side of it.
const CASING_SCALE = 2;

/**
 * @typedef {import('../scene/layout.js').Layout} Layout
 * @typedef {import('../scene/layout.js').Point} Point
 * @typedef {ReturnType<typeof import('../scene/overlay.js').makeOverlay>} Overlay
 * @typedef {import('../scene/overlay.js').Mark} Mark
 * @typedef {import('../scene/moondisc.js').MoonDisc} MoonDisc
 * @typedef {ReturnType<typeof import('./words.js').makeWords>} Words
 * @typedef {{ grain?: boolean, makeCanvas?: (width: number, height: number) => any,
 *   fontFamily?: string, pixelRatio?: number }} PaintOptions
 */

/** A 2D context from a canvas, or the context itself. */
function contextOf(target) {
  return typeof target?.getContext === 'function' ? target.getContext('2d') : target;
}

/** A closed path through the points. */
function polygon(ctx, points) {
  ctx.beginPath();
  points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.closePath();
}

/**
 * The sky: a vertical gradient through the look's four stops from the top to the horizon,
 * holding the last colour below. Each stretch between two stops is filled with its own
 * two-stop gradient, which software canvases fill several times faster than one gradient
 * of four stops; each band reaches one point above its stop, where its padded first
 * colour meets the band above, so no seam shows between them.
 */
function drawSky(ctx, look, layout, skyBottom) {
  const horizon = SKY_STOP_POSITIONS[SKY_STOP_POSITIONS.length - 1];
  const stopY = SKY_STOP_POSITIONS.map((p) => (p / horizon) * layout.horizonY);
  for (let i = 0; i + 1 < stopY.length; i++) {
    const gradient = ctx.createLinearGradient(0, stopY[i], 0, stopY[i + 1]);
    gradient.addColorStop(0, css(look.skyStops[i]));
    gradient.addColorStop(1, css(look.skyStops[i + 1]));
    ctx.fillStyle = gradient;
    const top = i === 0 ? 0 : stopY[i] - 1;
    ctx.fillRect(0, top, layout.width, stopY[i + 1] - top);
  }
  ctx.fillStyle = css(look.skyStops[look.skyStops.length - 1]);
  ctx.fillRect(0, layout.horizonY - 1, layout.width, Math.max(0, skyBottom - layout.horizonY + 1));
}

function drawTwilightGlow(ctx, strength, centre, layout, skyBottom) {
  if (!(strength > TWILIGHT_THRESHOLD)) return;
  const radius = TWILIGHT_RADIUS * layout.uniformScale;
  ctx.save();
  ctx.translate(centre.x, centre.y);
  ctx.scale(1, TWILIGHT_SQUASH);
  const gradient = ctx.createRadialGradient(0, 0, 0, 0, 0, radius);
  gradient.addColorStop(0, css(withAlpha(TWILIGHT_GLOW_COLOUR, strength)));
  gradient.addColorStop(1, css(withAlpha(TWILIGHT_GLOW_COLOUR, 0)));
  ctx.fillStyle = gradient;
  const bottom = Math.min(radius, (skyBottom - centre.y) / TWILIGHT_SQUASH);
  if (bottom > -radius) ctx.fillRect(-radius, -radius, 2 * radius, bottom + radius);
  ctx.restore();
}

function drawSunGlow(ctx, scene, layout, skyBottom) {
  if (scene.sunAngleDegrees === null || scene.sunAngleDegrees === undefined) return;
  const look = scene.appearance;
  const s = layout.uniformScale;
  const sun = pointOnArc(layout, scene.sunAngleDegrees);
  const r = (look.sunDiameter / 2) * s;
  const outer = r + SUN_GLOW_OUTER * s;
  const gradient = ctx.createRadialGradient(sun.x, sun.y, 0, sun.x, sun.y, outer);
  gradient.addColorStop(0, css(look.sunGlow));
  gradient.addColorStop(r / outer, css(look.sunGlow));
  gradient.addColorStop((r + SUN_GLOW_INNER * s) / outer,
    css(withAlpha(look.sunGlow, look.sunGlow.alpha * SUN_GLOW_INNER_SHARE)));
  gradient.addColorStop(1, css(withAlpha(look.sunGlow, 0)));
  ctx.fillStyle = gradient;
  const bottom = Math.min(sun.y + outer, skyBottom);
  if (bottom > sun.y - outer) ctx.fillRect(sun.x - outer, sun.y - outer, 2 * outer, bottom - (sun.y - outer));
}

/** A vertical gradient through (board y, colour) stops, on the screen. */
function boardGradient(ctx, layout, stops) {
  const top = stops[0][0];
  const bottom = stops[stops.length - 1][0];
  const gradient = ctx.createLinearGradient(0, top * layout.scaleY, 0, bottom * layout.scaleY);
  for (const [y, colour] of stops) gradient.addColorStop((y - top) / (bottom - top), css(colour));
  return gradient;
}

function drawGround(ctx, scene, layout, land) {
  const ground = groundFor(scene, layout);

  polygon(ctx, outline(layout, ridgeY));
  ctx.fillStyle = css(ground.ridge);
  ctx.fill();

  polygon(ctx, land);
  ctx.fillStyle = boardGradient(ctx, layout, [
    [LAND_GRADIENT_TOP, ground.landTop],
    [LAND_GRADIENT_MIDDLE, ground.landMiddle],
    [SCREEN_BOTTOM, ground.landBottom],
  ]);
  ctx.fill();

  if (layout.ground !== 'sea') {
    polygon(ctx, outline(layout, duneY));
    ctx.fillStyle = boardGradient(ctx, layout, [
      [DUNE_GRADIENT_TOP, ground.duneTop],
      [SCREEN_BOTTOM, ground.duneBottom],
    ]);
    ctx.fill();
  }

  if (!(ground.lightAlpha > 0) && !(ground.rimAlpha > 0)) return;
  // The light on the water and the rim are laid inside the land's outline.
  ctx.save();
  polygon(ctx, land);
  ctx.clip();
  if (ground.lightAlpha > 0) {
    // The sun's light on the water: an ellipse under the sun as wide as the light's
    // half-width and reaching 1.3 times the water's depth.
    const depth = (layout.height - layout.horizonY) * LIGHT_REACH;
    const halfWidth = ground.lightHalfWidth;
    ctx.save();
    ctx.translate(ground.rimCentreX, layout.horizonY);
    ctx.scale(1, depth / halfWidth);
    const gradient = ctx.createRadialGradient(0, 0, 0, 0, 0, halfWidth);
    gradient.addColorStop(0, css(withAlpha(ground.lightColour, ground.lightAlpha)));
    gradient.addColorStop(1, css(withAlpha(ground.lightColour, 0)));
    ctx.fillStyle = gradient;
    // Only the half below the horizon falls inside the water.
    ctx.fillRect(-halfWidth, 0, 2 * halfWidth, halfWidth);
    ctx.restore();
  }

  if (ground.rimAlpha > 0) {
    // The warm rim: the land's top edge stroked twice the band's depth wide, so that
    // with the clip only the band inside the land shows. Its strength falls linearly
    // from full under the sun to a fifth 0.6 screen widths away, as the backdrop model has.
    const reach = layout.width * RIM_FADE_WIDTH;
    const gradient = ctx.createLinearGradient(ground.rimCentreX - reach, 0, ground.rimCentreX + reach, 0);
    const far = css(withAlpha(RIM_COLOUR, ground.rimAlpha * RIM_FAR_SHARE));
    gradient.addColorStop(0, far);
    gradient.addColorStop(0.5, css(withAlpha(RIM_COLOUR, ground.rimAlpha)));
    gradient.addColorStop(1, far);
    ctx.beginPath();
    land.slice(0, -2).forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
    ctx.strokeStyle = gradient;
    ctx.lineWidth = 2 * RIM_WIDTH * layout.scaleY;
    ctx.lineJoin = 'round';
    // Set here, not left from the marks of the paint before, so every paint ends it alike.
    ctx.lineCap = 'butt';
    ctx.stroke();
  }
  ctx.restore();
}

// The grain tile repeated into a block of at least this many device pixels a side, per
// device size of one tile: blitting such blocks one to one is about twice as fast as
// filling with a repeating pattern on a software canvas.
const GRAIN_BLOCK_PIXELS = 512;
const grainBlocks = new Map();

function grainBlock(tile, side, makeCanvas) {
  if (grainBlocks.has(side)) return grainBlocks.get(side);
  const repeats = Math.ceil(GRAIN_BLOCK_PIXELS / side);
  const canvas = (makeCanvas ?? defaultCanvasMaker)(side * repeats, side * repeats);
  const context = canvas?.getContext?.('2d');
  let block = null;
  if (context) {
    context.imageSmoothingEnabled = false;
    for (let y = 0; y < repeats; y++) {
      for (let x = 0; x < repeats; x++) context.drawImage(tile, x * side, y * side, side, side);
    }
    block = canvas;
  }
  grainBlocks.set(side, block);
  return block;
}

function drawGrain(ctx, layout, options) {
  if (options.grain === false) return;
  const tile = grainTile(options.makeCanvas);
  if (tile === null) return;
  ctx.save();
  ctx.globalCompositeOperation = 'overlay';
  ctx.globalAlpha = GRAIN_STRENGTH;
  ctx.imageSmoothingEnabled = false;
  // Where a tile spans a whole number of device pixels the tile is laid in device space,
  // pixel for pixel as the pattern would be; otherwise the pattern does it.
  const t = typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
  const side = t ? GRAIN_SIDE * t.a : 0;
  const block = t && t.a === t.d && t.b === 0 && t.c === 0 && t.e === 0 && t.f === 0
    && Number.isInteger(side) && side > 0 ? grainBlock(tile, side, options.makeCanvas) : null;
  if (block) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const width = layout.width * t.a;
    const height = layout.height * t.d;
    for (let y = 0; y < height; y += block.height) {
      for (let x = 0; x < width; x += block.width) ctx.drawImage(block, x, y);
    }
  } else {
    const pattern = ctx.createPattern(tile, 'repeat');
    if (pattern) {
      ctx.fillStyle = pattern;
      ctx.fillRect(0, 0, layout.width, layout.height);
    }
  }
  ctx.restore();
}

/**
 * The soft background: sky, twilight glows, the sun's glow, the ground and the grain.
 * @param {HTMLCanvasElement | CanvasRenderingContext2D} canvas
 * @param {import('../scene/scene.js').Scene} scene
 * @param {Layout} layout
 * @param {PaintOptions} [options]
 */
export function drawBackground(canvas, scene, layout, options = {}) {
  const ctx = contextOf(canvas);
  const land = outline(layout, landY);
  // Below the land's lowest edge point the opaque ground covers everything: the sky and
  // its glows stop there (a point further, for the land edge's soft pixels).
  let skyBottom = 0;
  for (let i = 0; i < land.length - 2; i++) skyBottom = Math.max(skyBottom, land[i].y);
  skyBottom = Math.min(layout.height, skyBottom + 1);
  drawSky(ctx, scene.appearance, layout, skyBottom);
  for (const glow of twilightGlows(scene, layout)) drawTwilightGlow(ctx, glow.alpha, glow.centre, layout, skyBottom);
  drawSunGlow(ctx, scene, layout, skyBottom);
  drawGround(ctx, scene, layout, land);
  drawGrain(ctx, layout, options);
}

/** The largest x of an outline. */
function rightmost(points) {
  let x = -Infinity;
  for (const p of points) x = Math.max(x, p.x);
  return x;
}

/**
 * Clips to the region above an outline of everything below an edge: a rectangle as wide
 * as the outline together with the outline itself, under the even-odd rule.
 */
function clipAbove(ctx, points, height) {
  ctx.beginPath();
  ctx.rect(0, 0, rightmost(points), height);
  points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.closePath();
  ctx.clip('evenodd');
}

/** The box round some points. */
function boundsOf(points) {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const p of points) {
    left = Math.min(left, p.x);
    right = Math.max(right, p.x);
    top = Math.min(top, p.y);
    bottom = Math.max(bottom, p.y);
  }
  return { left, top, right, bottom };
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * A box round each thing the sky part of the overlay draws that may stand behind the
 * landmark: the moon with its glow, the path, the marks on the sky and the sun, each a
 * point wider each way for its soft edge. The stars are not among them: the star field
 * keeps them off the landmark.
 */
function skyFootprints(overlay) {
  const out = [];
  const around = (points, reach) => {
    const b = boundsOf(points);
    out.push({ left: b.left - reach - 1, top: b.top - reach - 1, right: b.right + reach + 1, bottom: b.bottom + reach + 1 });
  };
  const { moon, sun, skyPath } = overlay;
  if (moon) around([moon.centre], moon.glowAlpha > 0 ? Math.max(moon.radius, moon.glowRadius) : moon.radius);
  if (sun) around([sun.centre], sun.radius);
  for (let i = 1; i < (skyPath?.length ?? 0); i++) around([skyPath[i - 1], skyPath[i]], overlay.pathLineWidth / 2);
  for (const mark of overlay.marks) {
    if (!mark.isOnLand) around([mark.start, mark.end], mark.dotRadius ?? mark.lineWidth / 2);
  }
  return out;
}

/** Boxes that overlap merged into one round them all, until none overlap. */
function mergedBoxes(boxes) {
  const out = [];
  for (const box of boxes) {
    let merged = { ...box };
    for (let i = out.length - 1; i >= 0; i--) {
      if (!overlaps(out[i], merged)) continue;
      const other = out.splice(i, 1)[0];
      merged = {
        left: Math.min(merged.left, other.left), top: Math.min(merged.top, other.top),
        right: Math.max(merged.right, other.right), bottom: Math.max(merged.bottom, other.bottom),
      };
      // A box grown by the merge may now overlap one already passed over.
      i = out.length;
    }
    out.push(merged);
  }
  return out;
}

/**
 * One kept piece of the background: the device pixels of a box, cut to the landmark's
 * silhouette there by filling every shape on its own and keeping the background only
 * where they cover (one path of them all would leave holes wherever outlines running
 * opposite ways overlap). Where the silhouette covers a pixel whole, the pixel laid back
 * is the very one taken. Null when the box is off the canvas or no copy can be made.
 */
function keptPiece(ctx, box, shapes, t, makeCanvas) {
  const canvas = ctx.canvas;
  const corners = [{ x: box.left, y: box.top }, { x: box.right, y: box.bottom }]
    .map((p) => ({ x: t.a * p.x + t.c * p.y + t.e, y: t.b * p.x + t.d * p.y + t.f }));
  const device = boundsOf(corners);
  const x = Math.max(0, Math.floor(device.left));
  const y = Math.max(0, Math.floor(device.top));
  const width = Math.min(canvas.width, Math.ceil(device.right)) - x;
  const height = Math.min(canvas.height, Math.ceil(device.bottom)) - y;
  if (!(width > 0 && height > 0)) return null;
  const copy = makeCanvas(width, height);
  const copyContext = copy?.getContext?.('2d');
  if (!copyContext) return null;
  copyContext.setTransform(t.a, t.b, t.c, t.d, t.e - x, t.f - y);
  copyContext.fillStyle = '#fff';
  for (const shape of shapes) {
    if (!overlaps(shape.bounds, box)) continue;
    polygon(copyContext, shape.outline);
    copyContext.fill();
  }
  copyContext.setTransform(1, 0, 0, 1, 0, 0);
  copyContext.globalCompositeOperation = 'source-in';
  copyContext.drawImage(canvas, x, y, width, height, 0, 0, width, height);
  // Reading a pixel back makes the copy at once. Left pending, the copy would keep hold of
  // the canvas's picture, and the next drawing on the canvas would first duplicate all of it
  // (a tenth of a second on a 4K screen in Chromium).
  copyContext.getImageData?.(0, 0, 1, 1);
  return { copy, x, y };
}

/**
 * Keeps the background where the sky's things will be drawn over the landmark, when any of
 * its shapes is see-through, and returns what lays it back over the landmark's silhouette
 * once they are drawn: a building lets the sky's own light through, but nothing standing
 * in the sky behind it. Only boxes round those things are kept, so the cost follows them,
 * not the size of the screen. Null when there is nothing to keep (no see-through shape,
 * nothing of the sky over the landmark, or a context without its canvas).
 * @returns {(() => void) | null}
 */
function keepBehindLandmark(ctx, overlay, options) {
  const seeThrough = overlay.landmarkColours.some((colour) => colour !== null && colour !== undefined && colour.alpha < 1);
  if (!seeThrough || !ctx.canvas || typeof ctx.getTransform !== 'function') return null;
  const shapes = overlay.landmark.map((outline) => ({ outline, bounds: boundsOf(outline) }));
  const landmark = {
    left: Math.min(...shapes.map((shape) => shape.bounds.left)),
    top: Math.min(...shapes.map((shape) => shape.bounds.top)),
    right: Math.max(...shapes.map((shape) => shape.bounds.right)),
    bottom: Math.max(...shapes.map((shape) => shape.bounds.bottom)),
  };
  const boxes = mergedBoxes(skyFootprints(overlay).filter((box) => overlaps(box, landmark)))
    .filter((box) => shapes.some((shape) => overlaps(shape.bounds, box)));
  const t = ctx.getTransform();
  const pieces = boxes.map((box) => keptPiece(ctx, box, shapes, t, options.makeCanvas ?? defaultCanvasMaker))
    .filter((piece) => piece !== null);
  if (pieces.length === 0) return null;
  return () => {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
    for (const { copy, x, y } of pieces) ctx.drawImage(copy, x, y);
    ctx.restore();
  };
}

function circle(ctx, centre, radius) {
  ctx.moveTo(centre.x + radius, centre.y);
  ctx.arc(centre.x, centre.y, radius, 0, FULL_TURN);
}

function drawStars(ctx, groups) {
  for (const group of groups ?? []) {
    if (group.dots.length === 0) continue;
    ctx.beginPath();
    for (const dot of group.dots) circle(ctx, dot.centre, dot.radius);
    ctx.fillStyle = css(group.colour);
    ctx.fill();
  }
}

/** A dotted path: dashes with round caps, so each dash is a dot as wide as the line. */
function strokePath(ctx, points, colour, width, dash) {
  if (!points || points.length < 2) return;
  ctx.beginPath();
  points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.strokeStyle = css(colour);
  ctx.lineWidth = width;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.setLineDash(dash ?? []);
  ctx.stroke();
  ctx.setLineDash([]);
}

/** @param {Mark} mark */
function drawMark(ctx, mark) {
  if (mark.dotRadius !== null && mark.dotRadius !== undefined) {
    ctx.beginPath();
    circle(ctx, mark.start, mark.dotRadius);
    ctx.fillStyle = css(mark.colour);
    ctx.fill();
    return;
  }
  ctx.beginPath();
  ctx.moveTo(mark.start.x, mark.start.y);
  ctx.lineTo(mark.end.x, mark.end.y);
  ctx.lineCap = 'round';
  ctx.setLineDash([]);
  if (mark.casing) {
    ctx.strokeStyle = css(mark.casing);
    ctx.lineWidth = mark.lineWidth * CASING_SCALE;
    ctx.stroke();
  }
  ctx.strokeStyle = css(mark.colour);
  ctx.lineWidth = mark.lineWidth;
  ctx.stroke();
}

/**
 * The moon: its glow, the faint dark disc that shows the unlit part at night, then the lit
 * part.
 * @param {HTMLCanvasElement | CanvasRenderingContext2D} canvas
 * @param {MoonDisc} disc
 */
export function drawMoon(canvas, disc) {
  const ctx = contextOf(canvas);
  const { centre } = disc;
  if (disc.glowAlpha > 0) {
    const gradient = ctx.createRadialGradient(centre.x, centre.y, 0, centre.x, centre.y, disc.glowRadius);
    gradient.addColorStop(0, css(withAlpha(disc.colour, disc.glowAlpha)));
    gradient.addColorStop(1, css(withAlpha(disc.colour, 0)));
    ctx.fillStyle = gradient;
    ctx.fillRect(centre.x - disc.glowRadius, centre.y - disc.glowRadius, 2 * disc.glowRadius, 2 * disc.glowRadius);
  }
  if (disc.darkAlpha > 0) {
    ctx.beginPath();
    circle(ctx, centre, disc.radius);
    ctx.fillStyle = css(withAlpha(disc.colour, disc.darkAlpha));
    ctx.fill();
  }
  polygon(ctx, litOutline(disc));
  ctx.fillStyle = css(disc.colour);
  ctx.fill();
}

/**
 * The sharp overlay: stars, moon, the sun's path, the other marks on the sky, the sun and
 * the stressed mark on the sky, all clipped to the sky; then the landmark shapes, the
 * path's stubs under the horizon and the marks on land. Nothing drawn on the sky shows
 * through the landmark's see-through shapes: where the moon, the sun, the path or a mark
 * stands behind the landmark, the background kept from before is laid back over the
 * landmark's silhouette first.
 * @param {HTMLCanvasElement | CanvasRenderingContext2D} canvas
 * @param {Overlay} overlay
 * @param {Layout} layout
 * @param {PaintOptions} [options] makeCanvas for the copy of the background
 */
export function drawOverlay(canvas, overlay, layout, options = {}) {
  const ctx = contextOf(canvas);
  const putBack = overlay.landmark.length > 0 ? keepBehindLandmark(ctx, overlay, options) : null;
  ctx.save();
  clipAbove(ctx, overlay.land, layout.height);
  drawStars(ctx, overlay.stars);
  if (overlay.moon) drawMoon(ctx, overlay.moon);
  strokePath(ctx, overlay.skyPath, overlay.skyPathColour, overlay.pathLineWidth, overlay.pathDash);
  for (const mark of overlay.marks) if (!mark.isOnLand && mark.state === 'normal') drawMark(ctx, mark);
  if (overlay.sun) {
    ctx.beginPath();
    circle(ctx, overlay.sun.centre, overlay.sun.radius);
    ctx.fillStyle = css(overlay.sun.colour);
    ctx.fill();
  }
  // The stressed mark is the one to find at a glance: the sun passing over it must not hide it.
  for (const mark of overlay.marks) if (!mark.isOnLand && mark.state !== 'normal') drawMark(ctx, mark);
  ctx.restore();

  if (overlay.landmark.length > 0) {
    putBack?.();
    ctx.save();
    // The old city and a landmark made small stand behind the land; a full-size landmark stands
    // in front of it.
    if (overlay.landmarkIsClipped && overlay.mainLand.length > 0) clipAbove(ctx, overlay.mainLand, layout.height);
    overlay.landmark.forEach((points, i) => {
      polygon(ctx, points);
      ctx.fillStyle = css(overlay.landmarkColours[i] ?? overlay.landColour);
      ctx.fill();
    });
    ctx.restore();
  }

  for (const path of overlay.landPaths ?? []) {
    strokePath(ctx, path, overlay.landPathColour, overlay.pathLineWidth, overlay.pathDash);
  }
  for (const mark of overlay.marks) if (mark.isOnLand) drawMark(ctx, mark);
}

/**
 * The labels, each line centred on the label's centre, in the words' direction, with a
 * soft halo where the label's colour alone is not readable enough.
 * @param {HTMLCanvasElement | CanvasRenderingContext2D} canvas
 * @param {Overlay} overlay
 * @param {Words} words
 * @param {PaintOptions} [options]
 */
export function drawLabels(canvas, overlay, words, options = {}) {
  const ctx = contextOf(canvas);
  const family = options.fontFamily
    || (words.language === 'ar' ? DEFAULT_ARABIC_FONT_FAMILY : DEFAULT_FONT_FAMILY);
  const pixelRatio = options.pixelRatio > 0 ? options.pixelRatio : 1;
  for (const label of overlay.labels) {
    const texts = words.labelTexts(label);
    ctx.save();
    ctx.textAlign = 'center';
    ctx.textBaseline = 'alphabetic';
    ctx.direction = words.direction;
    ctx.fillStyle = css(label.colour);
    if (label.halo) {
      // The canvas measures shadow blur in device pixels, untouched by the transform.
      ctx.shadowColor = css(withAlpha(label.halo, HALO_ALPHA));
      ctx.shadowBlur = HALO_BLUR * label.scale * pixelRatio;
      ctx.shadowOffsetX = 0;
      ctx.shadowOffsetY = 0;
    }
    let y = label.top;
    label.lines.forEach((line, i) => {
      const style = LINE_STYLES[line.kind] ?? LINE_STYLES.now;
      const size = style.size * label.scale;
      const lineHeight = style.lineHeight * label.scale;
      const weight = line.kind === 'name' && label.isStressed ? style.stressedWeight : style.weight;
      ctx.font = `${weight} ${size}px ${family}`;
      ctx.fillText(texts[i], label.centreX, y + (lineHeight - TEXT_BOX * size) / 2 + BASELINE * size);
      y += lineHeight;
    });
    ctx.restore();
  }
}

/**
 * One whole frame: background, overlay, labels.
 * @param {HTMLCanvasElement | CanvasRenderingContext2D} canvas
 * @param {{ scene: object, layout: Layout, overlay: Overlay }} frame
 * @param {Words} words
 * @param {PaintOptions} [options]
 */
export function paint(canvas, frame, words, options = {}) {
  const ctx = contextOf(canvas);
  drawBackground(ctx, frame.scene, frame.layout, options);
  drawOverlay(ctx, frame.overlay, frame.layout, options);
  drawLabels(ctx, frame.overlay, words, options);
}
