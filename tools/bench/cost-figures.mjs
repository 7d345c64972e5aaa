// The arithmetic of tools/bench/cost.mjs over recorded samples, with no clock or process
// of its own. Times are seconds on one monotonic clock; processor times are seconds of
// processor used by a whole process tree so far.

/**
 * How far before and after each repaint moment its window reaches, in seconds: half of the
 * minute. A repaint's work is over within about 2 s and its stray collections within 10 s;
 * WebKit's own processes wake every 30 s from their start whatever is painted, so a window of
 * 30 s holds one of those wakes and the other half of the minute holds the other, whatever
 * their phase, and they cancel out of the per-repaint figure.
 */
export const WINDOW = { lead: 1, trail: 29 };

/**
 * The tree's processor time used by moment `t`, read linearly between the samples around it
 * (clamped to the first and last sample).
 * @param {{t: number, cpu: number}[]} samples sorted by t
 * @param {number} t
 */
export function cpuAt(samples, t) {
  if (samples.length === 0) return 0;
  if (t <= samples[0].t) return samples[0].cpu;
  const last = samples[samples.length - 1];
  if (t >= last.t) return last.cpu;
  let lo = 0;
  let hi = samples.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (samples[mid].t <= t) lo = mid;
    else hi = mid;
  }
  const a = samples[lo];
  const b = samples[hi];
  return a.cpu + ((b.cpu - a.cpu) * (t - a.t)) / (b.t - a.t);
}

/**
 * Processor figures of one tree over the span [from, to], the same for every program:
 * - each repaint moment (in order) whose whole window [moment - lead, moment + trail] lies in
 *   the span, clear of the window before, counts; the window holds the repaint and whatever it sets off (the canvas, compositing,
 *   a collection soon after);
 * - between repaints: the processor time outside the counted windows over the time outside
 *   them, as a rate;
 * - per repaint: the processor time in each counted window minus what the between-repaints
 *   rate would have used over the window's length, averaged over the windows;
 * - mean: all the processor time in the span over its length.
 * So mean × span = repaints × per repaint + between × span, whatever the windows' length.
 * With windows of half a minute over a span of whole minutes (as cost.mjs measures), per
 * repaint is the processor time of the half minutes that hold a repaint less that of the
 * other halves, per repaint.
 * Shares are fractions of one core; times are seconds.
 * @param {{t: number, cpu: number}[]} samples sorted by t
 * @param {number[]} moments repaint moments, on the samples' clock
 * @param {{from: number, to: number, lead?: number, trail?: number}} span
 */
export function processorFigures(samples, moments, { from, to, lead = WINDOW.lead, trail = WINDOW.trail }) {
  const length = to - from;
  const used = cpuAt(samples, to) - cpuAt(samples, from);
  const windows = [];
  for (const m of moments) {
    const last = windows[windows.length - 1];
    // A window overlapping the one before would count its time twice.
    if (m - lead < from || m + trail > to || (last && m - lead < last.moment + trail)) continue;
    windows.push({ moment: m, cpu: cpuAt(samples, m + trail) - cpuAt(samples, m - lead) });
  }
  const quiet = length - windows.length * (lead + trail);
  const inWindows = windows.reduce((sum, w) => sum + w.cpu, 0);
  // Under a second outside the windows says nothing of a rate counted in 10 ms ticks.
  const between = quiet >= 1 ? (used - inWindows) / quiet : null;
  const each = windows.map((w) => w.cpu - (between ?? 0) * (lead + trail));
  return {
    seconds: length,
    cpu: used,
    mean: length > 0 ? used / length : null,
    between,
    perRepaint: each.length > 0 && between !== null ? each.reduce((a, b) => a + b, 0) / each.length : null,
    repaints: each,
    moments: windows.map((w) => w.moment),
  };
}

/**
 * Memory figures of one tree from its samples (MiB): the mean Pss of the samples taken at or
 * after `settledAt`, and the RSS of the first and of the last sample.
 * @param {{t: number, rss: number, pss: number}[]} samples sorted by t
 * @param {number} settledAt
 */
export function memoryFigures(samples, settledAt) {
  const settled = samples.filter((s) => s.t >= settledAt);
  return {
    pssMean: settled.length > 0 ? settled.reduce((sum, s) => sum + s.pss, 0) / settled.length : null,
    rssStart: samples.length > 0 ? samples[0].rss : null,
    rssEnd: samples.length > 0 ? samples[samples.length - 1].rss : null,
  };
}

/**
 * The wall-clock minute (counted from the epoch) of the first repaint after `wallNow`, the
 * repaints coming `offsetMs` past each minute.
 * @param {number} wallNow milliseconds
 * @param {number} offsetMs
 */
export function nextRepaintMinute(wallNow, offsetMs) {
  return Math.floor((wallNow - offsetMs) / 60000) + 1;
}

/**
 * The moment of the repaint in wall-clock minute `minute` on the monotonic clock (seconds),
 * `wallNow` being the wall clock's milliseconds at monotonic `now`. Each minute is named by
 * its number, so a moment worked out again (to follow the wall clock over a long run) is
 * never taken for the next one.
 * @param {number} minute
 * @param {number} offsetMs
 * @param {number} now
 * @param {number} wallNow
 */
export function repaintAt(minute, offsetMs, now, wallNow) {
  return now + (minute * 60000 + offsetMs - wallNow) / 1000;
}

/** `value` / `floor`, or null when either is missing or the floor is not above zero. */
export function ratio(value, floor) {
  if (value === null || value === undefined || floor === null || floor === undefined || !(floor > 0)) return null;
  return value / floor;
}

/**
 * A Markdown table: a header row, then one row per entry of `rows` (cells as given).
 * @param {string[]} header
 * @param {string[][]} rows
 */
export function markdownTable(header, rows) {
  const line = (cells) => `| ${cells.join(' | ')} |`;
  return [line(header), line(header.map(() => '---')), ...rows.map(line)].join('\n');
}
