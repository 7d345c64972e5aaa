// The old city: an imagined skyline of flat roofs, domes and minarets for the scenery of
// that name. It is drawn on board coordinates across the whole width (not about a
// middle), every building standing on a foot line below the ground line so that the land
// in front hides its feet.

/** Every building of the old city stands on this board line, hidden behind the land. */
export const FOOT_Y = 712;
const GROUND_Y = 700;

/**
 * The parts, left to right in drawing order.
 * roof: left, right, height; dome: centre, width, base height, height; minaret: centre, height.
 */
export const OLD_CITY = Object.freeze([
  ['roof', 0, 60, 22], ['roof', 54, 108, 30], ['roof', 212, 270, 30], ['dome', 246, 36, 22, 50],
  ['roof', 264, 322, 26], ['roof', 316, 386, 38], ['roof', 380, 452, 44], ['dome', 470, 60, 40, 84],
  ['minaret', 522, 116], ['roof', 530, 602, 36], ['roof', 596, 652, 48], ['dome', 700, 80, 46, 98],
  ['minaret', 762, 120], ['roof', 770, 842, 40], ['dome', 880, 56, 38, 74], ['roof', 910, 982, 52],
  ['minaret', 1000, 104], ['roof', 1008, 1058, 34], ['roof', 1052, 1122, 30], ['dome', 1150, 40, 26, 52],
  ['roof', 1170, 1228, 24], ['roof', 1332, 1390, 20], ['roof', 1384, 1440, 30],
].map(Object.freeze));

/** A rectangle from the foot line up to `top`, between left and right. */
function box(left, right, top, bottom = FOOT_Y) {
  return [{ x: left, y: bottom }, { x: left, y: top }, { x: right, y: top }, { x: right, y: bottom }];
}

/** A dome on its base: the body, a half ellipse of 17 points, and the finial above it. */
function domeOutlines(centre, width, baseHeight, height) {
  const half = width / 2;
  const baseTop = GROUND_Y - baseHeight;
  const domeHeight = height - baseHeight - 6;
  const body = [{ x: centre - half, y: FOOT_Y }, { x: centre - half, y: baseTop }];
  for (let k = 0; k <= 16; k++) {
    const a = (Math.PI * k) / 16;
    body.push({ x: centre - half * Math.cos(a), y: baseTop - domeHeight * Math.sin(a) });
  }
  body.push({ x: centre + half, y: FOOT_Y });
  const top = GROUND_Y - height;
  const finial = [{ x: centre - 1, y: top + 7 }, { x: centre, y: top }, { x: centre + 1, y: top + 7 }];
  return [body, finial];
}

/** A minaret: the shaft, a balcony three tenths of the way up, and the cone. */
function minaretOutlines(centre, height) {
  const top = GROUND_Y - height;
  const balconyY = top + 16 + (height - 16) * 0.3;
  return [
    box(centre - 3, centre + 3, top + 16),
    box(centre - 6, centre + 6, balconyY, balconyY + 4),
    [{ x: centre - 4, y: top + 17 }, { x: centre, y: top }, { x: centre + 4, y: top + 17 }],
  ];
}

/**
 * The old city's parts in board points, in drawing order, each with the board x it is
 * placed by (null for a roof, which spans its own width) and its outlines.
 * @returns {{ centre: number | null, outlines: { x: number, y: number }[][] }[]}
 */
function boardParts() {
  return OLD_CITY.map(([kind, ...v]) => {
    if (kind === 'roof') return { centre: null, outlines: [box(v[0], v[1], GROUND_Y - v[2])] };
    if (kind === 'dome') return { centre: v[0], outlines: domeOutlines(v[0], v[1], v[2], v[3]) };
    return { centre: v[0], outlines: minaretOutlines(v[0], v[1]) };
  });
}

/**
 * The old city's outlines in board points, in drawing order.
 * @returns {{ x: number, y: number }[][]}
 */
export function oldCityBoardOutlines() {
  return boardParts().flatMap((part) => part.outlines);
}

/**
 * The old city's outlines on a screen, never mirrored. It still runs across the whole
 * width, but only a flat roof is widened with it: domes and minarets stand at their
 * place across the width and keep their shape, scaled evenly by the smaller of the
 * screen's two scales, and every height is scaled by it about the horizon line.
 * @param {import('./layout.js').Layout} layout
 * @returns {{ x: number, y: number }[][]}
 */
export function oldCityShapes(layout) {
  const s = layout.uniformScale;
  const y = (boardY) => layout.horizonY + (boardY - GROUND_Y) * s;
  return boardParts().flatMap(({ centre, outlines }) => outlines.map((outline) => outline.map((p) => ({
    x: centre === null ? p.x * layout.scaleX : centre * layout.scaleX + (p.x - centre) * s,
    y: y(p.y),
  }))));
}
