// A stand-in 2D context that records what is drawn, so painting rules can be checked in
// Node without a browser: every call with its arguments and the state it ran under.

const STATE = [
  'fillStyle', 'strokeStyle', 'lineWidth', 'lineCap', 'lineJoin', 'globalAlpha',
  'globalCompositeOperation', 'imageSmoothingEnabled', 'font', 'textAlign', 'textBaseline',
  'direction', 'shadowColor', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY',
];

function initialState() {
  return {
    fillStyle: '#000000', strokeStyle: '#000000', lineWidth: 1, lineCap: 'butt', lineJoin: 'miter',
    globalAlpha: 1, globalCompositeOperation: 'source-over', imageSmoothingEnabled: true,
    font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic', direction: 'inherit',
    shadowColor: 'rgba(0, 0, 0, 0)', shadowBlur: 0, shadowOffsetX: 0, shadowOffsetY: 0,
    dash: [], clips: 0, transform: [1, 0, 0, 1, 0, 0],
  };
}

/**
 * @param {{ canvas?: { width: number, height: number } }} [options] a canvas the context
 *   belongs to, for painting that copies its pixels in device space
 * @returns {{ ctx: object, calls: Array<{ name: string, args: any[], state: object }> }}
 */
export function recorder(options = {}) {
  const calls = [];
  let state = initialState();
  const stack = [];
  const record = (name) => (...args) => {
    calls.push({ name, args, state: { ...state, dash: [...state.dash] } });
  };
  const gradient = (kind) => (...args) => {
    const g = { kind, args, stops: [], addColorStop(offset, colour) { this.stops.push([offset, colour]); } };
    calls.push({ name: `create${kind}`, args, state: { ...state }, gradient: g });
    return g;
  };
  const ctx = {
    save() { stack.push({ ...state, dash: [...state.dash] }); calls.push({ name: 'save', args: [] }); },
    restore() { state = stack.pop() ?? state; calls.push({ name: 'restore', args: [] }); },
    setLineDash(d) { state.dash = [...d]; },
    getLineDash() { return [...state.dash]; },
    clip(...args) { state.clips += 1; calls.push({ name: 'clip', args, state: { ...state } }); },
    createLinearGradient: gradient('LinearGradient'),
    createRadialGradient: gradient('RadialGradient'),
    createPattern: (image, repeat) => ({ pattern: true, image, repeat }),
    setTransform(...args) {
      state.transform = args;
      calls.push({ name: 'setTransform', args, state: { ...state } });
    },
  };
  if (options.canvas) {
    // Only then can the transform be read, as painting that works in device pixels needs.
    ctx.canvas = options.canvas;
    ctx.getTransform = () => {
      const [a, b, c, d, e, f] = state.transform;
      return { a, b, c, d, e, f };
    };
  }
  for (const name of [
    'beginPath', 'moveTo', 'lineTo', 'closePath', 'arc', 'ellipse', 'rect', 'fill', 'stroke',
    'fillRect', 'fillText', 'translate', 'scale', 'rotate', 'transform', 'drawImage',
  ]) {
    ctx[name] = record(name);
  }
  ctx.measureText = (text) => ({ width: String(text).length * 6 });
  for (const key of STATE) {
    Object.defineProperty(ctx, key, { get: () => state[key], set: (v) => { state[key] = v; } });
  }
  return { ctx, calls };
}
