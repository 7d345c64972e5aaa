import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recorder } from './recorder.js';
import {
  drawOverlay, drawLabels, drawMoon, DEFAULT_FONT_FAMILY, DEFAULT_ARABIC_FONT_FAMILY,
} from '../../../sky/paint/painter.js';
import { makeLayout } from '../../../sky/scene/layout.js';
import { hex } from '../../../sky/scene/colour.js';
import { makeWords } from '../../../sky/paint/words.js';

const layout = makeLayout(1440, 900, 400);
const RED = hex(0xff0000);
const land = [{ x: 0, y: 700 }, { x: 1440, y: 700 }, { x: 1440, y: 900 }, { x: 0, y: 900 }];
const mainLand = [{ x: 0, y: 705 }, { x: 1400, y: 705 }, { x: 1400, y: 900 }, { x: 0, y: 900 }];

function overlayFixture(changes = {}) {
  return {
    skyPath: [{ x: 160, y: 700 }, { x: 720, y: 300 }, { x: 1280, y: 700 }],
    landPaths: [[{ x: 150, y: 720 }, { x: 160, y: 700 }], [{ x: 1280, y: 700 }, { x: 1290, y: 720 }]],
    skyPathColour: hex(0x0a1c33, 0.45),
    landPathColour: hex(0xffffff, 0.38),
    pathLineWidth: 1.2,
    pathDash: [1, 9],
    land,
    mainLand,
    landColour: hex(0x1f3b4d),
    sun: { centre: { x: 400, y: 400 }, radius: 32, colour: hex(0xfff6d0) },
    marks: [
      { prayer: 'sunrise', state: 'normal', start: { x: 160, y: 700 }, end: { x: 160, y: 716 }, lineWidth: 2, colour: RED, isOnLand: true, dotRadius: null },
      { prayer: 'dhuhr', state: 'next', start: { x: 720, y: 290 }, end: { x: 720, y: 314 }, lineWidth: 3, colour: RED, isOnLand: false, dotRadius: null },
      { prayer: 'asr', state: 'normal', start: { x: 900, y: 400 }, end: { x: 900, y: 400 }, lineWidth: 2, colour: RED, isOnLand: false, dotRadius: 3 },
    ],
    labels: [],
    moon: null,
    stars: [
      { colour: hex(0xffffff, 0.45), dots: [{ centre: { x: 10, y: 10 }, radius: 1 }, { centre: { x: 30, y: 10 }, radius: 1 }] },
      { colour: hex(0xfff4e0), dots: [{ centre: { x: 50, y: 50 }, radius: 2 }] },
    ],
    landmark: [[{ x: 700, y: 600 }, { x: 740, y: 600 }, { x: 720, y: 720 }]],
    landmarkColours: [null],
    landmarkIsClipped: false,
    ...changes,
  };
}

/** What was filled or stroked, in order, with the clip depth it ran under. */
function drawn(calls) {
  return calls
    .filter((c) => c.name === 'fill' || c.name === 'stroke' || c.name === 'fillRect' || c.name === 'clip')
    .map((c) => `${c.name}:${c.name === 'fill' ? c.state.fillStyle : c.name === 'stroke' ? c.state.strokeStyle : ''}@${c.state.clips}`);
}

test('overlay order: sky clip, stars by group, path, sky marks, sun, the stressed sky mark; landmark, stubs, land marks', () => {
  const { ctx, calls } = recorder();
  drawOverlay(ctx, overlayFixture(), layout);
  assert.deepEqual(drawn(calls), [
    'clip:@1',
    'fill:rgba(255, 255, 255, 0.45)@1',
    'fill:rgba(255, 244, 224, 1)@1',
    'stroke:rgba(10, 28, 51, 0.45)@1',
    'fill:rgba(255, 0, 0, 1)@1',
    'fill:rgba(255, 246, 208, 1)@1',
    'stroke:rgba(255, 0, 0, 1)@1',
    'fill:rgba(31, 59, 77, 1)@0',
    'stroke:rgba(255, 255, 255, 0.38)@0',
    'stroke:rgba(255, 255, 255, 0.38)@0',
    'stroke:rgba(255, 0, 0, 1)@0',
  ]);
  const clip = calls.find((c) => c.name === 'clip');
  assert.deepEqual(clip.args, ['evenodd']);
  const [rect] = calls.filter((c) => c.name === 'rect');
  assert.deepEqual(rect.args, [0, 0, 1440, 900]);
  // Each group is one fill holding all its dots.
  assert.equal(calls.filter((c) => c.name === 'arc').length, 3 + 1 + 1);
  const path = calls.find((c) => c.name === 'stroke');
  assert.deepEqual(path.state.dash, [1, 9]);
  assert.equal(path.state.lineCap, 'round');
  assert.equal(path.state.lineWidth, 1.2);
  const mark = calls.filter((c) => c.name === 'stroke')[1];
  assert.deepEqual(mark.state.dash, [], 'marks are solid');
  assert.equal(mark.state.lineWidth, 3);
  assert.equal(mark.state.lineCap, 'round');

  // A cased mark: the casing at twice the mark's width under it, both over the sun.
  const cased = recorder();
  const marks = overlayFixture().marks.map((m) => (m.prayer === 'dhuhr' ? { ...m, casing: hex(0x0a1c33) } : m));
  drawOverlay(cased.ctx, overlayFixture({ marks }), layout);
  const strokes = cased.calls.filter((c) => c.name === 'stroke' && c.state.clips === 1).slice(1);
  assert.deepEqual(strokes.map((c) => [c.state.strokeStyle, c.state.lineWidth]), [
    ['rgba(10, 28, 51, 1)', 6], ['rgba(255, 0, 0, 1)', 3],
  ]);
  const sunFill = cased.calls.findIndex((c) => c.name === 'fill' && c.state.fillStyle === 'rgba(255, 246, 208, 1)');
  assert.ok(cased.calls.indexOf(strokes[0]) > sunFill, 'after the sun');
});

test('the old city is clipped to above the land edge; a landmark is not', () => {
  const clipped = recorder();
  drawOverlay(clipped.ctx, overlayFixture({ landmarkIsClipped: true }), layout);
  const fills = clipped.calls.filter((c) => c.name === 'fill');
  assert.equal(fills.at(-1).state.clips, 1);
  const rects = clipped.calls.filter((c) => c.name === 'rect').map((c) => c.args);
  assert.deepEqual(rects[1], [0, 0, 1400, 900], 'up to the largest x of the main land');

  const noShapes = recorder();
  drawOverlay(noShapes.ctx, overlayFixture({ landmark: [], landmarkColours: [], skyPath: null, landPaths: null, marks: [], sun: null, stars: [] }), layout);
  assert.deepEqual(drawn(noShapes.calls), ['clip:@1']);
});

test('nothing on the sky shows through a see-through landmark: the background round the moon is kept, then laid back', () => {
  // A screen at pixel ratio 2: the copy is taken and laid back in device pixels.
  const copies = [];
  const makeCanvas = (width, height) => {
    const copy = recorder();
    copies.push({ width, height, calls: copy.calls });
    return { width, height, getContext: () => copy.ctx };
  };
  const canvas = { width: 2880, height: 1800 };
  const glass = [{ x: 100.5, y: 600 }, { x: 300, y: 600 }, { x: 300, y: 712 }, { x: 100.5, y: 712 }];
  const solid = [{ x: 700, y: 500 }, { x: 740, y: 500 }, { x: 740, y: 712 }];
  const moonAt = (x, y) => ({
    centre: { x, y }, radius: 20, litFraction: 1, litAngleDegrees: 0, colour: hex(0xffffff, 0.9),
    darkAlpha: 0, glowAlpha: 0, glowRadius: 44,
  });
  const paint = (changes) => {
    copies.length = 0;
    const r = recorder({ canvas });
    r.ctx.setTransform(2, 0, 0, 2, 0, 0);
    drawOverlay(r.ctx, overlayFixture({
      skyPath: null, landmark: [glass, solid], landmarkColours: [hex(0x405060, 0.75), RED], ...changes,
    }), layout, { makeCanvas });
    return r.calls;
  };

  // The moon low behind the glass: only the box round it (and a point for its soft edge)
  // is kept, cut to the shapes there, before anything of the sky is drawn.
  const calls = paint({ moon: moonAt(200, 650) });
  assert.equal(copies.length, 1);
  assert.deepEqual([copies[0].width, copies[0].height], [84, 84]);
  const copy = copies[0].calls;
  assert.deepEqual(copy[0].args, [2, 0, 0, 2, -358, -1258], 'the landmark in the copy\'s pixels');
  assert.deepEqual(copy.filter((c) => c.name === 'fill').map((c) => c.state.fillStyle), ['#fff'], 'only the glass is there');
  const take = copy.at(-1);
  assert.equal(take.name, 'drawImage');
  assert.deepEqual(take.args, [canvas, 358, 1258, 84, 84, 0, 0, 84, 84]);
  assert.equal(take.state.globalCompositeOperation, 'source-in');
  assert.deepEqual(take.state.transform, [1, 0, 0, 1, 0, 0]);
  // Laid back after the moon and the sun, before the landmark, pixel for pixel.
  const order = calls.filter((c) => ['fill', 'drawImage', 'clip', 'fillRect'].includes(c.name)).map((c) => c.name);
  assert.deepEqual(order, ['clip', 'fill', 'fill', 'fill', 'fill', 'fill', 'drawImage', 'fill', 'fill']);
  const back = calls.find((c) => c.name === 'drawImage');
  assert.deepEqual(back.args.slice(1), [358, 1258]);
  assert.deepEqual(back.state.transform, [1, 0, 0, 1, 0, 0]);
  assert.equal(back.state.globalCompositeOperation, 'source-over');
  assert.equal(back.state.globalAlpha, 1);
  const landmark = calls.filter((c) => c.name === 'fill').at(-2);
  assert.deepEqual(landmark.state.transform, [2, 0, 0, 2, 0, 0], 'the transform is back for the landmark');

  // Nothing is kept with nothing of the sky over the landmark, or with only opaque shapes.
  for (const changes of [{ moon: moonAt(1000, 200) }, { moon: moonAt(200, 650), landmarkColours: [RED, RED] }]) {
    const other = paint(changes);
    assert.equal(copies.length, 0, JSON.stringify(changes.moon.centre));
    assert.equal(other.some((c) => c.name === 'drawImage'), false);
  }
});

test('the moon: glow, dark disc, then the lit part; transparency reduced leaves only the lit part', () => {
  const disc = {
    centre: { x: 300, y: 200 }, radius: 20, litFraction: 0.5, litAngleDegrees: 0,
    colour: hex(0xf3e9c8), darkAlpha: 0.07, glowAlpha: 0.1, glowRadius: 44,
  };
  const full = recorder();
  drawMoon(full.ctx, disc);
  const glow = full.calls.find((c) => c.name === 'createRadialGradient');
  assert.deepEqual(glow.args, [300, 200, 0, 300, 200, 44]);
  assert.deepEqual(glow.gradient.stops, [[0, 'rgba(243, 233, 200, 0.1)'], [1, 'rgba(243, 233, 200, 0)']]);
  assert.deepEqual(full.calls.filter((c) => c.name === 'fill').map((c) => c.state.fillStyle),
    ['rgba(243, 233, 200, 0.07)', 'rgba(243, 233, 200, 1)']);
  // The half moon lit to the right: its outline runs round the right half.
  const xs = full.calls.filter((c) => c.name === 'lineTo' || c.name === 'moveTo').map((c) => c.args[0]);
  assert.ok(xs.every((x) => x >= 300 - 1e-9), 'nothing left of the centre');
  assert.ok(Math.max(...xs) > 319.9);

  const plain = recorder();
  drawMoon(plain.ctx, { ...disc, darkAlpha: 0, glowAlpha: 0 });
  assert.equal(plain.calls.some((c) => c.name === 'createRadialGradient'), false);
  assert.equal(plain.calls.filter((c) => c.name === 'fill').length, 1);
});

function label(changes = {}) {
  return {
    prayer: 'dhuhr',
    lines: [{ kind: 'name' }, { kind: 'time', time: Date.UTC(2025, 5, 1, 9, 53), isApproximate: false }, { kind: 'timeLeft', minutes: 45 }],
    isStressed: true, centreX: 720, top: 100, width: 120, colour: hex(0x0a1c33), halo: hex(0xf4f1ea),
    scale: 1, usesSunNames: false, isGoldenHour: false,
    ...changes,
  };
}

test('labels: lines down from the top, centred, weights by kind, the baseline in a 1.25-size box', () => {
  const { ctx, calls } = recorder();
  const words = makeWords('en', 'Africa/Cairo', false);
  drawLabels(ctx, { labels: [label()] }, words, { pixelRatio: 2 });
  const texts = calls.filter((c) => c.name === 'fillText');
  assert.deepEqual(texts.map((c) => c.args), [
    ['Dhuhr', 720, 100 + (20 - 17.5) / 2 + 0.95 * 14],
    ['12:53', 720, 120 + (18 - 16.25) / 2 + 0.95 * 13],
    ['45 min left', 720, 138 + (18 - 16.25) / 2 + 0.95 * 13],
  ]);
  assert.deepEqual(texts.map((c) => c.state.font), [
    `600 14px ${DEFAULT_FONT_FAMILY}`, `400 13px ${DEFAULT_FONT_FAMILY}`, `600 13px ${DEFAULT_FONT_FAMILY}`,
  ]);
  for (const t of texts) {
    assert.equal(t.state.textAlign, 'center');
    assert.equal(t.state.textBaseline, 'alphabetic');
    assert.equal(t.state.direction, 'ltr');
    assert.equal(t.state.fillStyle, 'rgba(10, 28, 51, 1)');
    // The halo at a pixel ratio of 2 and scale 1 blurs 16 device pixels.
    assert.equal(t.state.shadowBlur, 16);
    assert.equal(t.state.shadowColor, 'rgba(244, 241, 234, 0.9)');
    assert.equal(t.state.shadowOffsetX, 0);
    assert.equal(t.state.shadowOffsetY, 0);
  }
  assert.equal(ctx.shadowBlur, 0, 'the halo does not outlive its label');
});

test('labels: Arabic right to left in its own fonts; a given font list wins; no halo, no shadow', () => {
  const ar = recorder();
  drawLabels(ar.ctx, { labels: [label({ isStressed: false, halo: null, scale: 0.5, lines: [{ kind: 'name' }] })] },
    makeWords('ar', 'Asia/Riyadh', false));
  const [text] = ar.calls.filter((c) => c.name === 'fillText');
  assert.equal(text.args[0], 'الظهر');
  assert.equal(text.state.direction, 'rtl');
  assert.equal(text.state.font, `500 7px ${DEFAULT_ARABIC_FONT_FAMILY}`);
  assert.equal(text.state.shadowBlur, 0);

  const given = recorder();
  drawLabels(given.ctx, { labels: [label({ lines: [{ kind: 'now' }] })] }, makeWords('ar', 'Asia/Riyadh'), { fontFamily: 'serif', pixelRatio: 3 });
  const [now] = given.calls.filter((c) => c.name === 'fillText');
  assert.equal(now.state.font, '400 12px serif');
  assert.equal(now.state.shadowBlur, 24);
  assert.ok(DEFAULT_FONT_FAMILY.startsWith('"IBM Plex Sans", "IBM Plex Sans Arabic"'));
  assert.ok(DEFAULT_ARABIC_FONT_FAMILY.startsWith('"IBM Plex Sans Arabic", "IBM Plex Sans"'));
});
