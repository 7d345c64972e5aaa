// What the live sky costs next to two floors, measured side by side in one run: the real
// application (a fresh profile in Cairo, onboarded) and two bare WebKitGTK 4.1 desktop
// windows holding one full-window canvas (tools/bench/floor.py), one painted once ("static")
// and one repainting a full-screen gradient once a minute at the same moment past the minute
// as the sky ("one paint a minute"). Each program has its own Xorg with the dummy driver
// (one 1920 × 1080 monitor) and openbox, and all start at once, so noise hits them all.
//
//   node tools/bench/cost.mjs [--minutes 10] [--app PATH] [--app-env KEY=VALUE ...]
//                             [--variant KEY=VALUE ...] [--variant-app PATH] [--soak HOURS]
//
// --minutes N   minutes measured, after a first minute that is not (so a run takes one or
//               two minutes more);
// --app PATH    the build to measure (build/lumeira beside this checkout by default);
// --app-env     environment for the application only (WEBKIT_DISABLE_COMPOSITING_MODE=1...);
// --variant     a second copy of the application with these variables added to --app-env,
//               as a column of its own;
// --variant-app PATH  that second copy from another build (a change against the build
//               before it), with or without variables of its own;
// --soak HOURS  the same for that long, with a memory line every 10 minutes.
// --flyout N    opens and closes each copy's flyout N times, once a minute between
//               repaints (a second launch shows it, Escape closes it); 100 by default with
//               --soak, none otherwise. Its cost lands in "between repaints".
// --starts N    first starts every program together N times, each time until all have
//               painted and then ending them (their profiles kept, as at a log-in), and
//               gives the median of these starts as the start-up line: one start of several
//               programs sharing two cores varies too much to compare. The run itself then
//               starts them once more.
// Ctrl-C or SIGTERM ends the run: what was measured so far is printed, everything started
// is ended.
//
// Processor time of a tree is sampled every 0.5 s, its memory once a minute (30 s after the
// repaint); the per-repaint arithmetic is in cost-figures.mjs (processorFigures). The
// application's first picture is when its log first says "sky N drawn:", seen by polling
// the log every 50 ms (the log's own stamps are whole seconds); a floor's is the moment it
// prints, in the first animation frame after its paint.
// Run as root after a build: Xorg with the dummy driver needs root.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, accessSync, constants } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { app as defaultApp, cpuSeconds, memory, processTable, startApp, startXorg, tree } from './desktop.mjs';
import {
  WINDOW, markdownTable, memoryFigures, nextRepaintMinute, processorFigures, ratio, repaintAt,
} from './cost-figures.mjs';

const top = new URL('../../', import.meta.url).pathname;
const FLOOR = join(top, 'tools/bench/floor.py');
const CPU_EVERY_MS = 500;
const LOG_POLL_MS = 50;
const WARM_UP_S = 60;
const SETTLED_S = 120;
const MEMORY_PAST_REPAINT_S = 30;
const SOAK_LINE_EVERY_S = 600;
const FIRST_PICTURE_TIMEOUT_S = 120;
// WebKit's processes wake on timers of their own, counted from their start: every run starts
// at the same second past the minute, so that these fall at the same place relative to the
// repaints from one run to the next.
const LAUNCH_PAST_THE_MINUTE_S = 20;

const USAGE = 'usage: node tools/bench/cost.mjs [--minutes N] [--soak HOURS] [--app PATH] '
  + '[--app-env KEY=VALUE ...] [--variant KEY=VALUE ...] [--variant-app PATH] [--flyout N] [--starts N]';

function parseArguments(argv) {
  const options = {
    minutes: 10, soakHours: null, app: defaultApp, appEnv: {}, variant: null, variantApp: null,
    flyout: null, starts: 0,
  };
  const number = (text, what) => {
    const value = Number(text);
    if (!(value > 0)) throw new Error(`${what} needs a number above zero, not ${text}`);
    return value;
  };
  const pairs = (i, into) => {
    let j = i + 1;
    for (; j < argv.length && !argv[j].startsWith('--'); j++) {
      const at = argv[j].indexOf('=');
      if (at <= 0) throw new Error(`${argv[i]} takes KEY=VALUE, not ${argv[j]}`);
      into[argv[j].slice(0, at)] = argv[j].slice(at + 1);
    }
    if (j === i + 1) throw new Error(`${argv[i]} takes KEY=VALUE`);
    return j - 1;
  };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--minutes') options.minutes = number(argv[++i], '--minutes');
    else if (argv[i] === '--soak') options.soakHours = number(argv[++i], '--soak');
    else if (argv[i] === '--app') options.app = argv[++i];
    else if (argv[i] === '--app-env') i = pairs(i, options.appEnv);
    else if (argv[i] === '--variant') i = pairs(i, (options.variant ??= {}));
    else if (argv[i] === '--flyout') options.flyout = Math.round(number(argv[++i], '--flyout'));
    else if (argv[i] === '--starts') options.starts = Math.round(number(argv[++i], '--starts'));
    else if (argv[i] === '--variant-app') {
      options.variantApp = argv[++i];
      options.variant ??= {};
    }
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  options.flyout ??= options.soakHours !== null ? 100 : 0;
  return options;
}

// The sky's own offset past the minute, so the floor repaints when the sky does.
function pastTheMinuteMs() {
  const found = /const PAST_THE_MINUTE_MS = (\d+);/.exec(readFileSync(join(top, 'sky/index.js'), 'utf8'));
  if (!found) throw new Error('PAST_THE_MINUTE_MS not found in sky/index.js');
  return Number(found[1]);
}

/** Seconds on the monotonic clock that floor.py prints from (CLOCK_MONOTONIC). */
const now = () => Number(process.hrtime.bigint()) / 1e9;
/** When the programs were started: samples' times are seconds from then. */
let launch = null;

let options;
try {
  options = parseArguments(process.argv.slice(2));
  accessSync(options.app, constants.X_OK);
} catch (e) {
  console.error(`${e.message}\n${USAGE}`);
  process.exit(2);
}
if (process.geteuid() !== 0) {
  console.error('run as root: Xorg with the dummy driver needs root');
  process.exit(1);
}
const offsetMs = pastTheMinuteMs();
const measuredSeconds = options.soakHours !== null ? options.soakHours * 3600 : options.minutes * 60;
const folder = mkdtempSync(join(tmpdir(), 'lumeira-cost-bench-'));
// Everything started, so that even a crash of this script ends it (see the 'exit' handler).
const started = new Set();
let cleanedUp = false;
process.on('exit', () => {
  if (cleanedUp) return;
  for (const pid of started) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});

let stopReason = null;
let wake = () => {};
const nap = (ms) => new Promise((resolve) => {
  const timer = setTimeout(resolve, ms);
  wake = () => {
    clearTimeout(timer);
    resolve();
  };
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    if (stopReason !== null) {
      console.error('stopping now');
      process.exit(130);
    }
    stopReason = `stopped by ${signal}`;
    console.error(`${signal}: printing what was measured and ending everything (again to force)`);
    wake();
  });
}

/** One measured program: its own X server, its process tree, its samples. */
function program(key, label) {
  return {
    key, label, x: null, child: null, launchedAt: null, firstPicture: null, exited: null,
    cpu: [], xCpu: [], memory: [], repaintsSeen: [], errors: '', pollTimer: null,
    path: null, appEnv: null, flyoutCycles: 0, flyoutFailures: 0, starts: [], ending: false,
  };
}

function watchExit(p) {
  started.add(p.child.pid);
  p.child.once('exit', (code, signal) => {
    if (p.ending) return;
    p.exited = signal ?? code;
    if (stopReason === null) {
      stopReason = `${p.label} exited (${p.exited}) during the run${p.errors ? `: ${p.errors.trim().slice(-400)}` : ''}`;
      wake();
    }
  });
}

async function launchApp(p, env, path = options.app) {
  const home = join(folder, p.key);
  p.launchedAt = now();
  // Its own process group: a Ctrl-C at the terminal reaches this script only, which ends it.
  const { child, log, env: appEnv } = await startApp(p.x.env, home, env, path, { detached: true });
  p.child = child;
  p.path = path;
  p.appEnv = appEnv;
  watchExit(p);
  // A start after the first finds the last one's lines in the log: only what follows counts.
  const before = existsSync(log) ? readFileSync(log, 'utf8').length : 0;
  p.pollTimer = setInterval(() => {
    if (existsSync(log) && / sky \d+ drawn: /.test(readFileSync(log, 'utf8').slice(before))) {
      p.firstPicture = now() - p.launchedAt;
      clearInterval(p.pollTimer);
    }
  }, LOG_POLL_MS);
}

/** Whether the copy's flyout is on its screen (the only window titled just "Lumeira"). */
function flyoutShown(p) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Lumeira$'], { env: p.x.env });
  return found.status === 0 && String(found.stdout).trim() !== '';
}

async function until(check, ms, what) {
  const deadline = now() + ms / 1000;
  while (!check()) {
    if (now() > deadline || stopReason !== null) throw new Error(`timed out waiting for ${what}`);
    await nap(100);
  }
}

/** One opening and closing of a copy's flyout; a failure is counted, not fatal. */
async function cycleFlyout(p) {
  try {
    const second = spawn(p.path, [], { env: p.appEnv, stdio: 'ignore' });
    await new Promise((resolve) => second.once('exit', resolve));
    await until(() => flyoutShown(p), 15000, 'the flyout to open');
    await nap(1000);
    spawnSync('xdotool', ['key', 'Escape'], { env: p.x.env });
    await until(() => !flyoutShown(p), 10000, 'the flyout to close');
    p.flyoutCycles += 1;
  } catch (error) {
    p.flyoutFailures += 1;
    if (p.flyoutFailures === 1) console.error(`${p.label}: flyout: ${error.message}`);
  }
}

function launchFloor(p, mode) {
  const home = join(folder, p.key);
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
  const env = {
    ...p.x.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: join(home, 'run'),
    XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'), NO_AT_BRIDGE: '1',
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
  };
  const args = mode === 'gradient' ? [FLOOR, 'gradient', String(offsetMs)] : [FLOOR, 'static'];
  p.launchedAt = now();
  p.child = spawn('/usr/bin/python3', args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  watchExit(p);
  let pending = '';
  p.child.stdout.on('data', (data) => {
    pending += data;
    const lines = pending.split('\n');
    pending = lines.pop();
    // WebKit's processes share this stdout and sometimes warn on it.
    for (const line of lines) {
      const told = /^painted (FIRST|REPAINT) (\d+)$/.exec(line);
      if (!told) continue;
      const at = Number(BigInt(told[2])) / 1e9;
      if (told[1] === 'FIRST') p.firstPicture = at - p.launchedAt;
      else p.repaintsSeen.push(at - launch);
    }
  });
  p.child.stderr.on('data', (data) => {
    p.errors = (p.errors + data).slice(-4000);
  });
}

const waitExit = (child, ms) => new Promise((resolve) => {
  if (child.exitCode !== null || child.signalCode !== null) return resolve(true);
  const timer = setTimeout(() => resolve(false), ms);
  child.once('exit', () => {
    clearTimeout(timer);
    resolve(true);
  });
});

const alive = (pid) => existsSync(`/proc/${pid}`);

// SIGTERM first, then SIGKILL for whatever of the tree is still there after a while (a web
// process whose parent is gone is no longer found from the root, hence the list taken first).
async function end(child) {
  if (!child) return;
  const pids = tree(child.pid);
  try {
    child.kill('SIGTERM');
  } catch {
    // already gone
  }
  await waitExit(child, 10000);
  for (let i = 0; i < 50 && pids.some(alive); i++) await new Promise((r) => setTimeout(r, 100));
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // the group is empty
  }
  await waitExit(child, 5000);
}

async function launchAll(programs) {
  for (const p of programs) {
    if (p.key === 'app') await launchApp(p, options.appEnv);
    else if (p.key === 'variant') {
      await launchApp(p, { ...options.appEnv, ...options.variant }, options.variantApp ?? options.app);
    }
    else launchFloor(p, p.key);
  }
}

/** The start-up rounds of --starts: every program started together, until all have painted. */
async function startRounds(programs, rounds) {
  for (let round = 1; round <= rounds; round++) {
    for (const p of programs) p.firstPicture = null;
    await launchAll(programs);
    await until(() => programs.every((p) => p.firstPicture !== null), FIRST_PICTURE_TIMEOUT_S * 1000,
      `every first picture of start ${round}`);
    for (const p of programs) {
      p.starts.push(p.firstPicture);
      p.ending = true;
      clearInterval(p.pollTimer);
    }
    await Promise.all(programs.map((p) => end(p.child)));
    for (const p of programs) {
      started.delete(p.child.pid);
      p.child = null;
      p.ending = false;
      p.firstPicture = null;
      p.repaintsSeen = [];
    }
    console.error(`start ${round} of ${rounds}: ${programs.map((p) => `${p.label} ${p.starts[p.starts.length - 1].toFixed(2)} s`).join(', ')}`);
    // The machine quiet again before the next start.
    await nap(3000);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function endAll(programs) {
  for (const p of programs) clearInterval(p.pollTimer);
  await Promise.all(programs.map((p) => end(p.child)));
  await Promise.all(programs.flatMap((p) => (p.x ? [end(p.x.openbox), end(p.x.xorg)] : [])));
  cleanedUp = true;
  rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}

function sampleProcessors(programs, at) {
  const table = processTable();
  for (const p of programs) {
    if (p.child) p.cpu.push({ t: at, cpu: cpuSeconds(p.child.pid, table) });
    p.xCpu.push({ t: at, cpu: cpuSeconds(p.x.xorg.pid, table) });
  }
}

function sampleMemory(programs, at) {
  for (const p of programs) {
    const { rss, pss, each } = memory(p.child.pid);
    for (const { pid } of each) started.add(pid);
    const web = each.filter((e) => e.name.startsWith('WebKitWebProc')).reduce((sum, e) => sum + e.rss, 0);
    p.memory.push({ t: at, rss, pss, web });
  }
}

const clock = (seconds) => `${Math.floor(seconds / 3600)}:${String(Math.floor((seconds % 3600) / 60)).padStart(2, '0')}`;

function soakLine(programs, at) {
  const parts = programs.map((p) => {
    const m = p.memory[p.memory.length - 1];
    const web = p.key === 'app' || p.key === 'variant' ? ` (web process RSS ${m.web.toFixed(0)})` : '';
    const flyout = options.flyout > 0 && p.appEnv !== null ? `, flyout opened ${p.flyoutCycles}×` : '';
    return `${p.label}: RSS ${m.rss.toFixed(0)} Pss ${m.pss.toFixed(0)}${web}${flyout}`;
  });
  console.log(`${clock(at)}  ${parts.join(' | ')}  (MiB)`);
}

function figures(p, moments, span) {
  const processor = span ? processorFigures(p.cpu, moments, span) : null;
  const xServer = span ? processorFigures(p.xCpu, moments, span) : null;
  // The floor's own word that each counted window held its repaint.
  const held = (m) => p.repaintsSeen.some((seen) => seen >= m - WINDOW.lead && seen <= m + WINDOW.trail);
  return {
    label: p.label,
    firstPicture: p.starts.length > 0 ? median(p.starts) : p.firstPicture,
    starts: p.starts,
    processor,
    xServerMean: xServer?.mean ?? null,
    memory: memoryFigures(p.memory, SETTLED_S),
    windowsWithItsRepaint: p.key === 'gradient' ? (processor?.moments.filter(held).length ?? 0) : undefined,
    flyout: p.appEnv !== null && options.flyout > 0 ? { opened: p.flyoutCycles, failed: p.flyoutFailures } : undefined,
  };
}

function report(programs, moments, measured) {
  const all = programs.map((p) => figures(p, moments, measured));
  const floor = all[programs.findIndex((p) => p.key === 'gradient')];
  const apps = programs.map((p, i) => [p, all[i]]).filter(([p]) => p.key === 'app' || p.key === 'variant');
  const fixed = (digits, scale = 1) => (v) => (v === null || v === undefined ? '–' : (v * scale).toFixed(digits));
  const percent = fixed(3, 100);
  // Each row: its name, the figure the ratio is taken of, and the cell's text.
  const rows = [
    ['processor, mean (% of one core)', (f) => f.processor?.mean, percent],
    ['processor per repaint (ms)', (f) => f.processor?.perRepaint, fixed(0, 1000)],
    ['between repaints (% of one core)', (f) => f.processor?.between, percent],
    [`Pss of the whole tree (MiB, mean after the first ${SETTLED_S / 60} minutes)`, (f) => f.memory.pssMean, fixed(0)],
    ['RSS at start → end (MiB; ratio of the end)', (f) => f.memory.rssEnd,
      (end, f) => `${fixed(0)(f.memory.rssStart)} → ${fixed(0)(end)}`],
    [options.starts > 0 ? `process start to first picture painted (s, median of ${options.starts} starts together)`
      : 'process start to first picture painted (s)', (f) => f.firstPicture, fixed(2)],
    ['its X server, mean (% of one core; not in the tree)', (f) => f.xServerMean, percent],
  ];
  const header = ['', ...all.map((f) => f.label), ...apps.map(([p]) => (p.key === 'app'
    ? 'ratio (to the paint-a-minute floor)' : 'ratio, variant (to the same floor)'))];
  const body = rows.map(([name, value, text]) => [
    name,
    ...all.map((f) => text(value(f), f)),
    ...apps.map(([, f]) => {
      const r = ratio(value(f), value(floor));
      return r === null ? '–' : `${r.toFixed(2)} ×`;
    }),
  ]);
  const counted = floor.processor?.repaints.length ?? 0;
  console.log('');
  console.log(`Measured ${measured ? ((measured.to - measured.from) / 60).toFixed(1) : 0} minutes after a first `
    + `minute not counted: ${counted} repaints counted, ${offsetMs} ms past each minute, each in a window from `
    + `${WINDOW.lead} s before to ${WINDOW.trail} s after; the floor reported its repaint inside `
    + `${floor.windowsWithItsRepaint} of them. Load average at the end: ${loadavg().map((l) => l.toFixed(2)).join(' ')}.`);
  if (stopReason) console.log(`Ended early: ${stopReason}.`);
  for (const f of all) {
    if (f.flyout) console.log(`${f.label}: flyout opened and closed ${f.flyout.opened} times, ${f.flyout.failed} failed.`);
  }
  console.log('');
  console.log(markdownTable(header, body));
  console.log('');
  const round = (v, digits) => (v === null || v === undefined ? null : Number(v.toFixed(digits)));
  console.log(JSON.stringify({
    bench: 'cost', at: new Date().toISOString(), app: options.app, variantApp: options.variantApp, appEnv: options.appEnv,
    variant: options.variant, pastTheMinuteMs: offsetMs, window: WINDOW, stopped: stopReason,
    span: measured ? { from: round(measured.from, 2), to: round(measured.to, 2) } : null,
    loadAverage: loadavg(),
    programs: Object.fromEntries(programs.map((p, i) => {
      const f = all[i];
      return [p.key, {
        label: f.label,
        firstPictureS: round(f.firstPicture, 3),
        startsS: f.starts.map((t) => round(t, 3)),
        meanShare: round(f.processor?.mean, 6),
        perRepaintS: round(f.processor?.perRepaint, 4),
        betweenShare: round(f.processor?.between, 6),
        repaintsS: f.processor?.repaints.map((r) => round(r, 3)) ?? [],
        xServerMeanShare: round(f.xServerMean, 6),
        pssMeanMiB: round(f.memory.pssMean, 1),
        rssStartMiB: round(f.memory.rssStart, 1),
        rssEndMiB: round(f.memory.rssEnd, 1),
        windowsWithItsRepaint: f.windowsWithItsRepaint,
        flyout: f.flyout,
        memory: p.memory.map((m) => [round(m.t, 1), round(m.rss, 1), round(m.pss, 1), round(m.web, 1)]),
      }];
    })),
  }));
}

const programs = [program('app', 'Lumeira')];
if (options.variant) {
  const named = [
    ...(options.variantApp ? [options.variantApp] : []),
    ...Object.entries(options.variant).map(([k, v]) => `${k}=${v}`),
  ];
  programs.push(program('variant', `Lumeira, ${named.join(' ')}`));
}
programs.push(program('static', 'floor, static'), program('gradient', 'floor, one paint a minute'));

let span = null;
let measured = null;
const moments = [];
let failed = false;
try {
  for (const p of programs) {
    mkdirSync(join(folder, `x-${p.key}`));
    p.x = await startXorg(join(folder, `x-${p.key}`), { detached: true });
    started.add(p.x.xorg.pid);
    started.add(p.x.openbox.pid);
  }
  const wait = (LAUNCH_PAST_THE_MINUTE_S * 1000 - (Date.now() % 60000) + 60000) % 60000;
  await nap(wait);
  if (stopReason !== null) throw new Error(`nothing measured: ${stopReason}`);
  if (options.starts > 0) {
    await startRounds(programs, options.starts);
    await nap((LAUNCH_PAST_THE_MINUTE_S * 1000 - (Date.now() % 60000) + 60000) % 60000);
    if (stopReason !== null) throw new Error(`nothing measured: ${stopReason}`);
  }
  launch = now();
  await launchAll(programs);
  const since = () => now() - launch;
  let minute = nextRepaintMinute(Date.now(), offsetMs);
  let moment = repaintAt(minute, offsetMs, since(), Date.now());
  let nextMemory = null;
  let nextSoakLine = SOAK_LINE_EVERY_S;
  while (stopReason === null) {
    const at = since();
    sampleProcessors(programs, at);
    if (at >= moment) {
      moments.push(moment);
      minute += 1;
    }
    moment = repaintAt(minute, offsetMs, at, Date.now());
    if (span === null && programs.every((p) => p.firstPicture !== null)) {
      // The first repaint whose window opens a whole minute after the start, and after the
      // last first picture.
      let first = moments.length > 0 ? moments[moments.length - 1] : moment;
      while (first - WINDOW.lead < Math.max(WARM_UP_S, ...programs.map((p) => p.firstPicture))) first += 60;
      // A second to spare either side: each minute's moment is worked out afresh and may come
      // a few milliseconds earlier than this one foresees.
      const from = first - WINDOW.lead - 1;
      span = { from, to: from + measuredSeconds };
      // Memory halfway between repaints, from now on.
      const previous = moment - 60;
      nextMemory = (at < previous + MEMORY_PAST_REPAINT_S ? previous : moment) + MEMORY_PAST_REPAINT_S;
      console.error(`all first pictures in; measuring from ${span.from.toFixed(0)} s to ${span.to.toFixed(0)} s after the start`);
    }
    if (span === null && at > FIRST_PICTURE_TIMEOUT_S) {
      const late = programs.filter((p) => p.firstPicture === null).map((p) => `${p.label}${p.errors ? ` (${p.errors.trim().slice(-400)})` : ''}`);
      throw new Error(`no first picture after ${FIRST_PICTURE_TIMEOUT_S} s from ${late.join(', ')}`);
    }
    if (nextMemory !== null && at >= nextMemory) {
      sampleMemory(programs, at);
      nextMemory += 60;
      // Past the memory sample and well before the next repaint.
      for (const p of programs) {
        if (p.appEnv !== null && p.flyoutCycles + p.flyoutFailures < options.flyout) {
          setTimeout(() => cycleFlyout(p), 5000);
        }
      }
      if (options.soakHours !== null && at >= nextSoakLine) {
        soakLine(programs, at);
        nextSoakLine += SOAK_LINE_EVERY_S;
      } else if (options.soakHours === null) {
        console.error(`${clock(at)} elapsed`);
      }
    }
    if (span !== null && at >= span.to) break;
    await nap(CPU_EVERY_MS - ((now() - launch) * 1000) % CPU_EVERY_MS);
  }
  if (span !== null) {
    const last = programs[0].cpu[programs[0].cpu.length - 1].t;
    measured = { from: span.from, to: Math.min(span.to, last) };
    if (measured.to <= measured.from) measured = null;
  }
} catch (e) {
  failed = true;
  console.error(`cost bench: ${e.message}`);
} finally {
  if (!failed && span !== null) report(programs, moments, measured);
  else if (!failed) console.error(`nothing measured: ${stopReason}`);
  await endAll(programs);
}
process.exit(failed || span === null ? 1 : 0);
