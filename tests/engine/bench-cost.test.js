import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  WINDOW, cpuAt, processorFigures, memoryFigures, nextRepaintMinute, repaintAt, ratio, markdownTable,
} from '../../tools/bench/cost-figures.mjs';

const close = (got, want, what, tolerance = 1e-9) => assert.ok(Math.abs(got - want) <= tolerance, `${what}: ${got}, want ${want}`);

/**
 * A tree that uses `rate` of a core all the time and `cost` seconds more at each moment,
 * spread over the 1.5 s after it, sampled every 0.5 s from `start` to `end`.
 */
function run({ rate, cost, moments, start = 0.23, end }) {
  const used = (t) => rate * t + moments.reduce((sum, m) => sum + cost * Math.min(1, Math.max(0, (t - m) / 1.5)), 0);
  const samples = [];
  for (let t = start; t <= end; t += 0.5) samples.push({ t, cpu: used(t) });
  return samples;
}

test('processorFigures takes the rate between repaints out of each repaint window', () => {
  const moments = [40.05, 100.05, 160.05, 220.05, 280.05, 340.05];
  const cases = [
    // what, rate, cost, span, repaints counted
    ['a sky repainting', 0.003, 0.22, { from: 98, to: 338 }, 4],
    ['a floor that never repaints', 0.0005, 0, { from: 98, to: 338 }, 4],
    // Windows cut by the span's ends are left out; their repaints' work then counts as
    // between repaints.
    ['a span cutting windows', 0.003, 0.22, { from: 99.5, to: 290 }, 2],
  ];
  for (const [what, rate, cost, span, count] of cases) {
    const samples = run({ rate, cost, moments, end: 400 });
    const f = processorFigures(samples, moments, span);
    const length = span.to - span.from;
    const inSpan = moments.filter((m) => m >= span.from && m + 1.5 <= span.to).length;
    const window = WINDOW.lead + WINDOW.trail;
    const quiet = length - count * window;
    assert.equal(f.repaints.length, count, what);
    assert.deepEqual(f.moments, moments.filter((m) => m - WINDOW.lead >= span.from && m + WINDOW.trail <= span.to), what);
    close(f.mean, rate + (inSpan * cost) / length, `${what}, mean`);
    close(f.between, rate + ((inSpan - count) * cost) / quiet, `${what}, between`);
    close(f.perRepaint, cost - ((inSpan - count) * cost * window) / quiet, `${what}, per repaint`);
    for (const each of f.repaints) close(each, f.perRepaint, `${what}, each repaint`);
    // The three figures always add up, whatever the windows hold.
    close(f.mean * length, f.perRepaint * count + f.between * length, `${what}, sum`, 1e-9);
  }
});

test('processorFigures counts a moment given twice once', () => {
  const samples = run({ rate: 0.002, cost: 0.3, moments: [100.05, 160.05], end: 300 });
  const once = processorFigures(samples, [100.05, 160.05], { from: 98, to: 218 });
  const twice = processorFigures(samples, [100.05, 100.08, 160.05], { from: 98, to: 218 });
  assert.deepEqual(twice, once);
  close(once.perRepaint, 0.3, 'per repaint');
});

test('processorFigures: a repaint cut in two by the span end leaves between-repaints higher, not per repaint', () => {
  const samples = run({ rate: 0.002, cost: 0.3, moments: [100.05], end: 200 });
  // The work from 100.05 to 101.55 is half inside the span; the window is not.
  const f = processorFigures(samples, [100.05], { from: 40, to: 100.8 });
  assert.deepEqual(f.repaints, []);
  assert.equal(f.perRepaint, null);
  close(f.between, f.mean, 'between is the mean when nothing is counted');
  assert.ok(f.mean > 0.002, 'the half repaint is in the mean');
});

test('processorFigures: a span no longer than its windows has no between-repaints rate', () => {
  const samples = run({ rate: 0.002, cost: 0.3, moments: [100.05], end: 200 });
  const from = 100.05 - WINDOW.lead - 0.25;
  const f = processorFigures(samples, [100.05], { from, to: from + WINDOW.lead + WINDOW.trail + 0.5 });
  assert.equal(f.repaints.length, 1);
  assert.equal(f.between, null);
  assert.equal(f.perRepaint, null);
});

test('processorFigures: a wake every 30 s, whatever its phase, costs a floor nothing per repaint', () => {
  const moments = [60.05, 120.05, 180.05, 240.05, 300.05];
  for (const phase of [0, 4.1, 13.3, 22.9, 29.6]) {
    // 20 ms of work over 0.5 s every 30 s, on top of a steady 0.05 % of a core.
    const wakes = [];
    for (let t = phase; t < 400; t += 30) wakes.push(t);
    const used = (t) => 0.0005 * t + wakes.reduce((sum, w) => sum + 0.02 * Math.min(1, Math.max(0, (t - w) / 0.5)), 0);
    const samples = [];
    for (let t = 0.13; t < 400; t += 0.5) samples.push({ t, cpu: used(t) });
    const f = processorFigures(samples, moments, { from: 58, to: 298 });
    assert.equal(f.repaints.length, 4);
    close(f.perRepaint, 0, `wakes ${phase} s past the minute`, 1e-9);
    close(f.between, 0.0005 + 0.02 / 30, `wakes ${phase} s past the minute, between`, 1e-9);
  }
});

test('cpuAt reads between samples and holds at the ends', () => {
  const samples = [{ t: 1, cpu: 0.5 }, { t: 1.5, cpu: 0.5 }, { t: 2, cpu: 0.7 }, { t: 2.5, cpu: 1.1 }];
  const cases = [[0, 0.5], [1, 0.5], [1.25, 0.5], [1.75, 0.6], [2, 0.7], [2.375, 1.0], [2.5, 1.1], [9, 1.1]];
  for (const [t, want] of cases) close(cpuAt(samples, t), want, `at ${t}`);
  assert.equal(cpuAt([], 3), 0);
});

test('repaint moments: the given milliseconds past each wall-clock minute, each minute once', () => {
  const minute = Date.UTC(2025, 6, 1, 12, 30);
  const cases = [
    // wall clock now, offset, seconds until the next repaint
    [minute + 10_000, 50, 50.05],
    [minute, 50, 0.05],
    [minute + 49, 50, 0.001],
    [minute + 50, 50, 60], // a repaint happening now is not the next one
    [minute + 59_999, 50, 0.051],
    [minute + 30_000, 0, 30],
  ];
  for (const [wall, offset, wait] of cases) {
    close(repaintAt(nextRepaintMinute(wall, offset), offset, 1000, wall), 1000 + wait, `${wall - minute} ms past`, 1e-6);
  }
  // Worked out again a little after it, from a wall clock a few milliseconds behind, the
  // moment stays that minute's and the next is a minute on.
  const next = nextRepaintMinute(minute + 10_000, 50);
  const moment = repaintAt(next, 50, 1000, minute + 10_000);
  close(repaintAt(next, 50, moment + 0.2, minute + 60_050 + 197), moment + 0.003, 'the same minute again', 1e-6);
  close(repaintAt(next + 1, 50, moment + 0.2, minute + 60_050 + 197), moment + 60.003, 'the minute after', 1e-6);
});

test('memoryFigures: Pss over the settled samples, RSS of the first and last', () => {
  const samples = [
    { t: 30, rss: 600, pss: 400 }, { t: 90, rss: 610, pss: 300 }, { t: 150, rss: 620, pss: 310 }, { t: 210, rss: 640, pss: 330 },
  ];
  assert.deepEqual(memoryFigures(samples, 120), { pssMean: 320, rssStart: 600, rssEnd: 640 });
  assert.deepEqual(memoryFigures(samples, 300), { pssMean: null, rssStart: 600, rssEnd: 640 });
  assert.deepEqual(memoryFigures([], 120), { pssMean: null, rssStart: null, rssEnd: null });
});

test('ratio is missing when either side is, or the floor is not above zero', () => {
  const cases = [[0.9, 0.3, 3], [0.2, 0, null], [0.2, -0.01, null], [null, 0.3, null], [0.2, null, null], [0, 0.5, 0]];
  for (const [value, floor, want] of cases) {
    const got = ratio(value, floor);
    if (want === null) assert.equal(got, null, `${value} / ${floor}`);
    else close(got, want, `${value} / ${floor}`);
  }
});

test('markdownTable puts the rule under the header', () => {
  assert.equal(markdownTable(['', 'a', 'b'], [['x', '1', '2']]), '|  | a | b |\n| --- | --- | --- |\n| x | 1 | 2 |');
});
