// What each way of showing the sky costs, on Xorg with the dummy video driver (as root) and
// openbox, one 1920 × 1080 monitor, the real application on a fresh profile in Cairo:
// - the live layer (nothing else draws the desktop): the processor time of the application's
//   whole process tree per minute;
// - the desktop's picture under xfdesktop and under pcmanfm --desktop (each on a session bus
//   of its own, which starts xfconfd on demand): the application's processor time per picture
//   change (the off-screen pages, the picture, its PNG, the hand-over) and the desktop
//   program's (with xfconfd and the bus) per change, the changes counted as our PNG files are
//   written.
// Run after a build: node tools/bench/desktop-picture.mjs [--minutes N] [--app PATH]
// (N minutes per phase, 5; the build to measure, build/lumeira by default)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, readdirSync, statSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { app as defaultApp, cpuSeconds, sleep, startApp, startXorg, waitFor } from './desktop.mjs';

const minutesAt = process.argv.indexOf('--minutes');
const MINUTES = minutesAt > 0 ? Number(process.argv[minutesAt + 1]) : 5;
const SETTLE_MS = 20000;
const appAt = process.argv.indexOf('--app');
const app = appAt > 0 ? process.argv[appAt + 1] : defaultApp;

if (process.geteuid() !== 0 || !existsSync(app)) {
  console.error('run as root after a build (tools/setup.sh): Xorg with the dummy driver needs root');
  process.exit(1);
}
const row = (name, text) => console.log(`${name.padEnd(52)} ${text}`);
const folder = mkdtempSync(join(tmpdir(), 'lumeira-picture-bench-'));
const x = await startXorg(folder);

/** A user of its own with a session bus started in that user's environment. */
async function userSession(name) {
  const home = join(folder, name);
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
  const env = {
    ...x.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_RUNTIME_DIR: join(home, 'run'),
    XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
  };
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve) => bus.stdout.once('data', (d) => resolve(String(d).trim().split('\n')[0])));
  return { home, bus, env: { ...env, DBUS_SESSION_BUS_ADDRESS: address } };
}

/** Counts the pictures written into the data folder (each change writes one per file). */
function pictureCounter(data) {
  const seen = new Map();
  let count = 0;
  const timer = setInterval(() => {
    if (!existsSync(data)) return;
    for (const name of readdirSync(data)) {
      if (!/^sky-picture-.*-[ab]\.png$/.test(name)) continue;
      try {
        const stamp = statSync(join(data, name)).mtimeMs;
        if (seen.get(name) !== stamp) {
          seen.set(name, stamp);
          count += 1;
        }
      } catch {
        // renamed over meanwhile
      }
    }
  }, 200);
  return { count: () => count, stop: () => clearInterval(timer) };
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
}

async function livePhase() {
  const { home, bus, env } = await userSession('live');
  const { child, drawn } = await startApp(env, home, { DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS }, app);
  try {
    await waitFor(() => drawn(1), 60000, 'the first sky');
    await sleep(SETTLE_MS);
    const cpu0 = cpuSeconds(child.pid);
    const t0 = performance.now();
    await sleep(MINUTES * 60000);
    const busy = cpuSeconds(child.pid) - cpu0;
    const minutes = (performance.now() - t0) / 60000;
    row(`live layer, ${MINUTES} min`, `${(busy / minutes).toFixed(2)} s of processor per minute (application)`);
  } finally {
    await stop(child);
    bus.kill();
  }
}

async function picturePhase(name, desktop, command) {
  const { home, bus, env } = await userSession(name);
  const program = spawn(command[0], command.slice(1), { env, stdio: 'ignore' });
  await sleep(3000);
  const { child, drawn } = await startApp(env, home, {
    DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP: desktop,
  }, app);
  const counter = pictureCounter(join(home, 'data', 'com.lumeira.app'));
  try {
    await waitFor(() => drawn(1), 60000, 'the first sky');
    await waitFor(() => counter.count() > 0, 120000, 'the first picture');
    await sleep(SETTLE_MS);
    const count0 = counter.count();
    const ours0 = cpuSeconds(child.pid);
    const theirs0 = cpuSeconds(program.pid) + cpuSeconds(bus.pid);
    const t0 = performance.now();
    await sleep(MINUTES * 60000);
    const changes = counter.count() - count0;
    const ours = cpuSeconds(child.pid) - ours0;
    const theirs = cpuSeconds(program.pid) + cpuSeconds(bus.pid) - theirs0;
    const minutes = (performance.now() - t0) / 60000;
    const per = (seconds) => (changes > 0 ? `${((seconds / changes) * 1000).toFixed(0)} ms per change` : 'no change seen');
    row(`${name}: picture changes in ${MINUTES} min`, `${changes}`);
    row(`${name}: application`, `${per(ours)}; ${(ours / minutes).toFixed(2)} s per minute`);
    row(`${name}: ${command[0]} (with the bus and its services)`, `${per(theirs)}; ${(theirs / minutes).toFixed(2)} s per minute`);
  } finally {
    counter.stop();
    await stop(child);
    program.kill('SIGTERM');
    bus.kill();
  }
}

try {
  await livePhase();
  await picturePhase('xfdesktop', 'XFCE', ['xfdesktop']);
  await picturePhase('pcmanfm', 'LXDE', ['pcmanfm', '--desktop']);
} finally {
  x.openbox.kill();
  x.xorg.kill();
  rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
