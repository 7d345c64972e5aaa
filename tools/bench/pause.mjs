// Benchmark of the pause rules: the processor time of the application's whole process tree
// (the application and WebKit's processes) over five minutes with its sky drawing, then five
// minutes with a fullscreen window covering the only monitor, which pauses the sky. Paused
// should cost close to nothing. Xorg with the dummy driver (as root) and openbox.
// Run after a build: node tools/bench/pause.mjs [--minutes N]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { app, cpuSeconds, sleep, startApp, startXorg, waitFor } from './desktop.mjs';

const minutesAt = process.argv.indexOf('--minutes');
const MINUTES = minutesAt > 0 ? Number(process.argv[minutesAt + 1]) : 5;
const SETTLE_MS = 15000;

if (process.geteuid() !== 0 || !existsSync(app)) {
  console.error('run as root after a build (tools/setup.sh): Xorg with the dummy driver needs root');
  process.exit(1);
}
const folder = mkdtempSync(join(tmpdir(), 'lumeira-pause-bench-'));
const x = await startXorg(folder);
const { child, log, drawn } = await startApp(x.env, join(folder, 'home'));
const row = (name, text) => console.log(`${name.padEnd(40)} ${text}`);
async function measure(name) {
  const cpu0 = cpuSeconds(child.pid);
  const t0 = performance.now();
  await sleep(MINUTES * 60000);
  const busy = cpuSeconds(child.pid) - cpu0;
  const wall = (performance.now() - t0) / 1000;
  row(`${name}, ${MINUTES} min`, `${((busy / wall) * 100).toFixed(3)} % of one core (${busy.toFixed(2)} s in ${wall.toFixed(0)} s)`);
}
let cover;
try {
  await waitFor(() => drawn(1), 60000, 'the first sky');
  await sleep(SETTLE_MS);
  await measure('sky drawing');

  cover = spawn('xlogo', ['-geometry', '300x200+100+100'], { env: x.env, stdio: 'ignore' });
  let id = '';
  await waitFor(() => {
    try {
      id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^xlogo$'], { env: x.env }).toString().trim();
    } catch {
      id = '';
    }
    return id !== '';
  }, 10000, 'the covering window');
  execFileSync('xdotool', ['windowactivate', '--sync', id], { env: x.env });
  execFileSync('wmctrl', ['-i', '-r', id, '-b', 'add,fullscreen'], { env: x.env });
  await waitFor(() => /: paused\n/.test(readFileSync(log, 'utf8')), 10000, 'the sky to pause');
  await sleep(SETTLE_MS);
  await measure('sky paused under a fullscreen window');
} finally {
  cover?.kill();
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  x.openbox.kill();
  x.xorg.kill();
  rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
