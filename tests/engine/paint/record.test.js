import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordingContext, changedBox } from '../../../sky/paint/record.js';
import { drawBackground } from '../../../sky/paint/painter.js';
import { appearance } from '../../../sky/scene/palette.js';
import { makeLayout } from '../../../sky/scene/layout.js';

const RATIO_2 = { a: 2, b: 0, c: 0, d: 2, e: 0, f: 0 };

/** The drawings of a small scene: a gradient band, a square filled twice, a stroked line. */
function drawings({ band = '#123', square = '#f00', x = 10, lineWidth = 2, transform = RATIO_2, extra = false } = {}) {
  const { ctx, drawings: out } = recordingContext(transform);
  const gradient = ctx.createLinearGradient(0, 0, 0, 100);
  gradient.addColorStop(0, band);
  gradient.addColorStop(1, '#456');
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, 200, 100);
  // The fill style is set once and used by two fills: a change to it changes both.
  ctx.fillStyle = square;
  ctx.beginPath();
  ctx.rect(x, 120, 20, 20);
  ctx.fill();
  ctx.save();
  ctx.translate(100, 0);
  ctx.beginPath();
  ctx.rect(0, 120, 20, 20);
  ctx.fill();
  ctx.restore();
  ctx.beginPath();
  ctx.moveTo(0, 180);
  ctx.lineTo(50, 180);
  ctx.lineWidth = lineWidth;
  ctx.lineJoin = 'round';
  ctx.stroke();
  if (extra) ctx.fillRect(0, 0, 1, 1);
  return out;
}

test('where two drawings differ: nothing, the boxes of what changed as it was and is, or everywhere', () => {
  const everywhere = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity };
  const cases = [
    ['the same drawing', {}, null],
    // The band's gradient, spelt out in its drawing, at pixel ratio 2.
    ['a gradient stop', { band: '#124' }, { left: 0, top: 0, right: 400, bottom: 200 }],
    // Both squares take the style set before the first.
    ['a style used by two fills', { square: '#f01' }, { left: 20, top: 240, right: 240, bottom: 280 }],
    ['a square moved', { x: 30 }, { left: 20, top: 240, right: 100, bottom: 280 }],
    // Half the new width, at most a square cap's corner past the line, in device pixels.
    ['a line widened', { lineWidth: 4 }, { left: -4 * Math.SQRT2, top: 360 - 4 * Math.SQRT2, right: 100 + 4 * Math.SQRT2, bottom: 360 + 4 * Math.SQRT2 }],
    ['another transform', { transform: { ...RATIO_2, a: 1 } }, { left: -2 * Math.SQRT2, top: 0, right: 400, bottom: 360 + 2 * Math.SQRT2 }],
    ['one drawing more', { extra: true }, everywhere],
  ];
  const before = drawings();
  for (const [what, change, expected] of cases) {
    const box = changedBox(before, drawings(change));
    if (expected === null || expected === everywhere) {
      assert.deepEqual(box, expected, what);
      continue;
    }
    for (const side of ['left', 'top', 'right', 'bottom']) {
      assert.ok(Math.abs(box[side] - expected[side]) < 1e-9, `${what}: ${side} ${box[side]} against ${expected[side]}`);
    }
  }
  assert.deepEqual(changedBox(null, before), everywhere, 'nothing kept');
});

test('a clip bounds the box of what is drawn under it; a shadow reaches anywhere it allows', () => {
  const draw = (colour, { clip = true, shadow = false } = {}) => {
    const { ctx, drawings: out } = recordingContext({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
    ctx.save();
    if (clip) {
      ctx.beginPath();
      ctx.rect(10, 10, 30, 30);
      ctx.clip();
    }
    if (shadow) ctx.shadowBlur = 4;
    ctx.fillStyle = colour;
    ctx.fillRect(100, 100, 5, 5);
    ctx.restore();
    return out;
  };
  const none = changedBox(draw('#000'), draw('#111'));
  assert.ok(none !== null && !(none.left < none.right), 'changed, but the clip leaves nothing of it to draw');
  assert.deepEqual(changedBox(draw('#000', { clip: false }), draw('#111', { clip: false })), { left: 100, top: 100, right: 105, bottom: 105 });
  assert.deepEqual(changedBox(draw('#000', { shadow: true }), draw('#111', { shadow: true })), { left: 10, top: 10, right: 40, bottom: 40 });
  assert.equal(changedBox(draw('#000', { clip: false, shadow: true }), draw('#111', { clip: false, shadow: true })).right, Infinity);
});

test('the background\'s drawings change with the sky\'s colours and the sun, not with the moment alone', () => {
  const layout = makeLayout(1440, 900, 400);
  const scene = (altitude, angle) => ({
    appearance: appearance(altitude), sunAngleDegrees: angle, eastGlowAlpha: 0, westGlowAlpha: 0,
    sunAltitudeDegrees: Math.min(20, altitude), arcRadiusYDesign: 400,
  });
  const record = (s) => {
    const { ctx, drawings: out } = recordingContext({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
    drawBackground(ctx, s, layout, { grain: false });
    return out;
  };
  // Above 20 degrees the look is one keyframe: another altitude is the same background.
  assert.equal(changedBox(record(scene(30, 80)), record(scene(40, 80))), null);
  // The sun moved: only round its glow, well inside the canvas.
  const moved = changedBox(record(scene(30, 80)), record(scene(30, 80.25)));
  assert.ok(moved.left > 300 && moved.right < 1100 && moved.top > 0 && moved.bottom < 700, JSON.stringify(moved));
  // In twilight the sky's colours change: everything is drawn again.
  const dusk = changedBox(record(scene(-3, null)), record(scene(-3.25, null)));
  assert.ok(dusk.left <= 0 && dusk.right >= 1440 && dusk.top <= 0 && dusk.bottom >= 900, JSON.stringify(dusk));
});
