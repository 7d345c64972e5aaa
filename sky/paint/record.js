// A stand-in 2D context that draws nothing and writes down every command given to it, as a
// flat list of names, numbers and texts. Two lists that are equal mean the same pixels on
// canvases of the same size, so the live sky keys what it keeps between paints by the very
// commands that would draw it: whatever a drawing depends on, a change to it shows in the
// list, and nothing else does.

const METHODS = [
  'save', 'restore', 'beginPath', 'moveTo', 'lineTo', 'closePath', 'arc', 'ellipse', 'rect',
  'fill', 'stroke', 'clip', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText',
];
const PROPERTIES = [
  'fillStyle', 'strokeStyle', 'lineWidth', 'lineCap', 'lineJoin', 'globalAlpha',
  'globalCompositeOperation', 'imageSmoothingEnabled', 'font', 'textAlign', 'textBaseline',
  'direction', 'shadowColor', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY',
];

// Images are named by a number that stays with the image for as long as it lives, so the
// same image gives the same list on every paint.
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

/**
 * A context that writes down what it is told, starting from a transform (the target's,
 * which drawing that works in device pixels reads back).
 * @param {{ a: number, b: number, c: number, d: number, e: number, f: number }} start
 * @returns {{ ctx: object, log: Array<string | number | boolean> }}
 */
export function recordingContext(start) {
  const log = [];
  let transform = { a: start.a, b: start.b, c: start.c, d: start.d, e: start.e, f: start.f };
  const stack = [];
  // Gradients and patterns are written down where they are made, and named by their order.
  let styles = 0;
  const styleOf = (value) => (typeof value === 'object' && value !== null && 'recorded' in value
    ? `style ${value.recorded}` : value);
  const ctx = {
    getTransform: () => ({ ...transform }),
    setTransform(a, b, c, d, e, f) {
      log.push('setTransform', a, b, c, d, e, f);
      transform = { a, b, c, d, e, f };
    },
    transform(a, b, c, d, e, f) {
      log.push('transform', a, b, c, d, e, f);
      transform = multiply(transform, { a, b, c, d, e, f });
    },
    translate(x, y) {
      log.push('translate', x, y);
      transform = multiply(transform, { a: 1, b: 0, c: 0, d: 1, e: x, f: y });
    },
    scale(x, y) {
      log.push('scale', x, y);
      transform = multiply(transform, { a: x, b: 0, c: 0, d: y, e: 0, f: 0 });
    },
    setLineDash(dash) { log.push('setLineDash', dash.length, ...dash); },
    drawImage(image, ...args) { log.push('drawImage', imageNumber(image), args.length, ...args); },
    createLinearGradient(...args) { return gradient('linear', args); },
    createRadialGradient(...args) { return gradient('radial', args); },
    createPattern(image, repetition) {
      const recorded = ++styles;
      log.push('pattern', recorded, imageNumber(image), repetition);
      return { recorded };
    },
  };
  function gradient(kind, args) {
    const recorded = ++styles;
    log.push(kind, recorded, ...args);
    return { recorded, addColorStop: (offset, colour) => log.push('stop', recorded, offset, colour) };
  }
  const wrappedSave = () => stack.push({ ...transform });
  const wrappedRestore = () => { transform = stack.pop() ?? transform; };
  for (const name of METHODS) {
    ctx[name] = (...args) => {
      if (name === 'save') wrappedSave();
      if (name === 'restore') wrappedRestore();
      log.push(name, args.length, ...args.map(styleOf));
    };
  }
  const values = {};
  for (const key of PROPERTIES) {
    Object.defineProperty(ctx, key, {
      get: () => values[key],
      set: (value) => {
        values[key] = value;
        log.push(key, styleOf(value));
      },
    });
  }
  return { ctx, log };
}

/**
 * Whether two command lists are the same, entry for entry.
 * @param {ReadonlyArray<unknown> | null | undefined} a
 * @param {ReadonlyArray<unknown> | null | undefined} b
 */
export function sameLog(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
