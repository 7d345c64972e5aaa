// Benchmarks of the application shell, on a virtual X server:
// - the round trip of a command from a page (build/shell_bench: 1,000 calls, median per call);
// - the time from process start to the sky painted behind the desktop: the real application
//   is started on a fresh profile and the screen is read until the top-left corner, beside
//   the welcome window, shows neither black nor the sky window's colour before its page
//   paints (median of several starts).
// Run after a build: node tools/bench/shell.mjs
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const top = new URL('../../', import.meta.url).pathname;
const app = join(top, 'build/lumeira');
const bench = join(top, 'build/shell_bench');
const STARTS = 7;
const NIGHT = [0x10, 0x16, 0x26]; // a sky window before its page paints

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1440x900x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve) => xvfb.stdio[3].once('data', (d) => resolve(String(d).trim())));
  return { xvfb, display: `:${number}` };
}

// The pixel at (x, y) of an xwd dump of the root window (32 bits per pixel, BGRX).
function pixel(dump, x, y) {
  const header = dump.readUInt32BE(0);
  const bytesPerLine = dump.readUInt32BE(48);
  const colours = dump.readUInt32BE(76);
  const offset = header + colours * 12 + y * bytesPerLine + x * 4;
  return [dump[offset + 2], dump[offset + 1], dump[offset]];
}

async function firstPaint(display) {
  const home = mkdtempSync(join(tmpdir(), 'lumeira-bench-'));
  const env = {
    ...process.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: join(home, 'data'),
    XDG_RUNTIME_DIR: join(home, 'run'), XDG_CACHE_HOME: join(home, 'cache'), NO_AT_BRIDGE: '1',
  };
  execFileSync('mkdir', ['-m', '700', '-p', env.XDG_RUNTIME_DIR]);
  const t0 = performance.now();
  const child = spawn(app, [], { env, stdio: 'ignore' });
  let painted = null;
  while (performance.now() - t0 < 30000) {
    let dump;
    try {
      dump = execFileSync('xwd', ['-root', '-silent'], { env, maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      continue; // a window went away while the screen was read
    }
    const [r, g, b] = pixel(dump, 20, 20);
    const unpainted = (r === 0 && g === 0 && b === 0) || (r === NIGHT[0] && g === NIGHT[1] && b === NIGHT[2]);
    if (!unpainted) {
      painted = performance.now() - t0;
      break;
    }
  }
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  // WebKit's helper processes may still be writing their caches for a moment.
  for (let attempt = 0; attempt < 10; attempt++) {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      break;
    } catch {
      await sleep(500);
    }
  }
  return painted;
}

if (!existsSync(app) || !existsSync(bench)) {
  console.error('build first: tools/setup.sh');
  process.exit(1);
}
const { xvfb, display } = await startDisplay();
try {
  process.stdout.write(execFileSync(bench, { env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' } }));
  const times = [];
  for (let i = 0; i < STARTS; i++) {
    const t = await firstPaint(display);
    if (t !== null) times.push(t);
    await sleep(300);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`${'process start to the sky painted'.padEnd(48)} ${median.toFixed(0)} ms median of ${times.length} starts (${times.map((t) => t.toFixed(0)).join(', ')} ms)`);
} finally {
  xvfb.kill();
}
