// A stand-in 2D context that draws nothing and writes down each drawing it is given: for
// every fill, stroke, rectangle or image, everything that decides its pixels (the call, the
// path, the clip, the transform and the styles in force, gradients spelt out) as a flat list
// of names, numbers and texts, and the box of device pixels it can touch. Two drawings that
// are equal mean the same pixels on canvases of the same size, so the live sky keys what it
// keeps between paints by the very drawings that would make it: whatever a picture depends
// on, a change to it shows here, and where it shows says where the picture changed.

// The styles each kind of drawing takes, beside the transform and the clip.
const BLENDING = ['globalAlpha', 'globalCompositeOperation', 'imageSmoothingEnabled',
  'shadowColor', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY'];
const LINE = ['strokeStyle', 'lineWidth', 'lineCap', 'lineJoin', 'miterLimit', 'lineDash'];
const TAKES = {
  fill: ['fillStyle', ...BLENDING],
  fillRect: ['fillStyle', ...BLENDING],
  stroke: [...LINE, ...BLENDING],
  drawImage: BLENDING,
  clearRect: [],
};
const PROPERTIES = ['fillStyle', ...LINE.filter((key) => key !== 'lineDash'), ...BLENDING];

// Images are named by a number that stays with the image for as long as it lives, so the
// same image gives the same drawing on every paint.
const imageNumbers = new WeakMap();
let lastImageNumber = 0;

function imageNumber(image) {
  if (!imageNumbers.has(image)) imageNumbers.set(image, ++lastImageNumber);
  return imageNumbers.get(image);
}

/** The product of two 2D transforms, m then n, as a record like getTransform's. */
function multiply(m, n) {
  return {
    a: m.a * n.a + m.c * n.b, b: m.b * n.a + m.d * n.b,
    c: m.a * n.c + m.c * n.d, d: m.b * n.c + m.d * n.d,
    e: m.a * n.e + m.c * n.f + m.e, f: m.b * n.e + m.d * n.f + m.f,
  };
}

const EVERYWHERE = Object.freeze({ left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity });
const NOWHERE = Object.freeze({ left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity });

function intersection(a, b) {
  const box = {
    left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
    right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom),
  };
  return box.left < box.right && box.top < box.bottom ? box : NOWHERE;
}

function union(a, b) {
  return {
    left: Math.min(a.left, b.left), top: Math.min(a.top, b.top),
    right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom),
  };
}

/**
 * @typedef {{ left: number, top: number, right: number, bottom: number }} Box
 * @typedef {Array<string | number | boolean>} Entries
 * @typedef {{ entries: Entries, path: Entries, clip: Entries[], box: Box }} Drawing
 *   the call with its styles and transform, the path it fills or strokes, and the paths
 *   of the clip in force
 */

/**
 * A context that writes down what it is given, starting from a transform (the target's,
 * which drawing that works in device pixels reads back).
 * @param {{ a: number, b: number, c: number, d: number, e: number, f: number }} start
 * @returns {{ ctx: object, drawings: Drawing[], slanted: Array<[number, number]> }} with
 *   the heights, in device pixels, that slanted edges of the paths filled, stroked or
 *   clipped to span: a canvas cut along a line across one of them may smooth that edge
 *   a level differently.
 */
export function recordingContext(start) {
  const drawings = [];
  // What is in force: the styles, the transform and the clip (its paths and its box).
  let state = {
    values: {},
    transform: { a: start.a, b: start.b, c: start.c, d: start.d, e: start.e, f: start.f },
    clip: [],
    clipBox: EVERYWHERE,
  };
  const stack = [];
  let path = [];
  let pathBox = NOWHERE;
  // The heights, in device pixels, that the path's slanted edges span (curves count as
  // slanted), and where the last point was, for the next line from it.
  let pathSlants = [];
  let last = null;
  let first = null;
  const slanted = [];
  const lineTo = (p) => {
    if (last && last.x !== p.x && last.y !== p.y) pathSlants.push([Math.min(last.y, p.y), Math.max(last.y, p.y)]);
    last = p;
  };
  // A path's points are written with the transform they were added under, each time it
  // changes.
  let pathTransform = null;
  const pathPoint = (kind, ...args) => {
    if (pathTransform !== state.transform) {
      pathTransform = state.transform;
      path.push('T', ...transformEntries());
    }
    path.push(kind, ...args);
  };
  const gradients = new Map();

  const toDevice = (x, y) => {
    const t = state.transform;
    return { x: t.a * x + t.c * y + t.e, y: t.b * x + t.d * y + t.f };
  };
  const reach = (x, y) => {
    const p = toDevice(x, y);
    pathBox = union(pathBox, { left: p.x, top: p.y, right: p.x, bottom: p.y });
  };
  const boxOfRect = (x, y, width, height) => [[x, y], [x + width, y], [x, y + height], [x + width, y + height]]
    .map(([px, py]) => toDevice(px, py))
    .reduce((box, p) => union(box, { left: p.x, top: p.y, right: p.x, bottom: p.y }), NOWHERE);
  const styleEntries = (value) => (gradients.has(value) ? ['gradient', ...gradients.get(value)] : [value]);
  const transformEntries = () => {
    const t = state.transform;
    return [t.a, t.b, t.c, t.d, t.e, t.f];
  };
  const draw = (name, args, box) => {
    // A shadow reaches past what casts it: such a drawing is taken to reach everywhere.
    const v = state.values;
    if (v.shadowBlur > 0 || v.shadowOffsetX || v.shadowOffsetY) box = EVERYWHERE;
    const entries = [name, args.length, ...args, ...transformEntries()];
    for (const key of TAKES[name]) entries.push(key, ...styleEntries(state.values[key]));
    const drawn = name === 'fill' || name === 'stroke' ? path.slice() : [];
    drawings.push({ entries, path: drawn, clip: state.clip, box: intersection(box, state.clipBox) });
  };
  // The widest a stroke can reach past its path: half its width, or a miter's length, and a
  // square cap's corner.
  const strokeReach = () => {
    const width = state.values.lineWidth ?? 1;
    const miter = state.values.lineJoin === 'miter' || state.values.lineJoin === undefined ? (state.values.miterLimit ?? 10) : 1;
    const t = state.transform;
    return (width / 2) * Math.max(miter, Math.SQRT2) * Math.max(Math.hypot(t.a, t.b), Math.hypot(t.c, t.d));
  };
  const gradient = (kind, args) => {
    const definition = [kind, ...args];
    const made = { addColorStop: (offset, colour) => definition.push(offset, colour) };
    gradients.set(made, definition);
    return made;
  };

  const ctx = {
    getTransform: () => ({ ...state.transform }),
    setTransform(a, b, c, d, e, f) { state.transform = { a, b, c, d, e, f }; },
    transform(a, b, c, d, e, f) { state.transform = multiply(state.transform, { a, b, c, d, e, f }); },
    translate(x, y) { state.transform = multiply(state.transform, { a: 1, b: 0, c: 0, d: 1, e: x, f: y }); },
    scale(x, y) { state.transform = multiply(state.transform, { a: x, b: 0, c: 0, d: y, e: 0, f: 0 }); },
    save() {
      stack.push(state);
      state = { ...state, values: { ...state.values } };
    },
    restore() { state = stack.pop() ?? state; },
    setLineDash(dash) { state.values.lineDash = dash.join(' '); },
    beginPath() {
      path = [];
      pathBox = NOWHERE;
      pathTransform = null;
      pathSlants = [];
      last = null;
      first = null;
    },
    moveTo(x, y) {
      pathPoint('M', x, y);
      reach(x, y);
      last = toDevice(x, y);
      first = last;
    },
    lineTo(x, y) {
      pathPoint('L', x, y);
      reach(x, y);
      lineTo(toDevice(x, y));
    },
    closePath() {
      path.push('Z');
      if (first) lineTo(first);
    },
    rect(x, y, width, height) {
      pathPoint('R', x, y, width, height);
      const box = boxOfRect(x, y, width, height);
      pathBox = union(pathBox, box);
      // A rectangle turned by the transform has slanted edges.
      if (state.transform.b !== 0 || state.transform.c !== 0) pathSlants.push([box.top, box.bottom]);
      last = null;
    },
    arc(x, y, radius, ...rest) {
      pathPoint('A', x, y, radius, ...rest);
      const box = boxOfRect(x - radius, y - radius, 2 * radius, 2 * radius);
      pathBox = union(pathBox, box);
      pathSlants.push([box.top, box.bottom]);
      last = null;
    },
    ellipse(x, y, rx, ry, ...rest) {
      pathPoint('E', x, y, rx, ry, ...rest);
      const r = Math.max(rx, ry);
      const box = boxOfRect(x - r, y - r, 2 * r, 2 * r);
      pathBox = union(pathBox, box);
      pathSlants.push([box.top, box.bottom]);
      last = null;
    },
    clip(...args) {
      state.clip = [...state.clip, [...args, ...path]];
      state.clipBox = intersection(state.clipBox, pathBox);
      slanted.push(...pathSlants);
    },
    fill(...args) {
      draw('fill', args, pathBox);
      slanted.push(...pathSlants);
    },
    stroke() {
      const out = strokeReach();
      // A stroke's outline runs slanted across the whole of its reach.
      if (pathBox.top <= pathBox.bottom) slanted.push([pathBox.top - out, pathBox.bottom + out]);
      draw('stroke', [], {
        left: pathBox.left - out, top: pathBox.top - out, right: pathBox.right + out, bottom: pathBox.bottom + out,
      });
    },
    fillRect(x, y, width, height) { draw('fillRect', [x, y, width, height], boxOfRect(x, y, width, height)); },
    clearRect(x, y, width, height) { draw('clearRect', [x, y, width, height], boxOfRect(x, y, width, height)); },
    drawImage(image, ...args) {
      const [x, y, width, height] = args.length === 2 ? [...args, image.width, image.height]
        : args.length === 4 ? args : args.slice(4);
      draw('drawImage', [imageNumber(image), ...args], boxOfRect(x, y, width, height));
    },
    createLinearGradient: (...args) => gradient('linear', args),
    createRadialGradient: (...args) => gradient('radial', args),
    createPattern(image, repetition) {
      const made = {};
      gradients.set(made, ['pattern', imageNumber(image), repetition]);
      return made;
    },
  };
  for (const key of PROPERTIES) {
    Object.defineProperty(ctx, key, {
      get: () => state.values[key],
      set: (value) => { state.values[key] = value; },
    });
  }
  return { ctx, drawings, slanted };
}

const sameEntries = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

/**
 * Where two drawings of the same canvas differ: nothing (null) when they are the same
 * drawing for drawing, otherwise a box for every drawing that differs, round it as it was
 * and as it is (empty, with its left past its right, when it reaches no pixel), or one box
 * everywhere when the two do not pair up drawing for drawing.
 * @param {Drawing[] | null | undefined} before
 * @param {Drawing[]} now
 * @returns {Box[] | null}
 */
export function changedBoxes(before, now) {
  if (!before || before.length !== now.length) return [EVERYWHERE];
  const changed = [];
  for (let i = 0; i < now.length; i++) {
    const a = before[i];
    const b = now[i];
    if (sameEntries(a.entries, b.entries) && sameEntries(a.path, b.path) && a.clip.length === b.clip.length
      && a.clip.every((entries, k) => entries === b.clip[k] || sameEntries(entries, b.clip[k]))) continue;
    changed.push(union(a.box, b.box));
  }
  return changed.length > 0 ? changed : null;
}

/**
 * The box round everything that differs between two drawings (see changedBoxes), or null
 * when nothing does.
 * @param {Drawing[] | null | undefined} before
 * @param {Drawing[]} now
 * @returns {Box | null}
 */
export function changedBox(before, now) {
  return changedBoxes(before, now)?.reduce(union, NOWHERE) ?? null;
}
