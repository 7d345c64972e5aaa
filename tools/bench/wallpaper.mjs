// Benchmarks of the application at rest behind the desktop, on Xorg with the dummy video
// driver (as root) and openbox, the real application on a fresh profile in Cairo:
// - the memory of the whole process tree (the application and WebKit's processes: resident
//   and proportional set sizes) with one and with two 1920 × 1080 monitors, once every sky
//   has drawn and settled;
// - the processor time the whole tree spends while idle with one monitor, over ten minutes
//   by default (the sky repaints once a minute), as a share of one core.
// Run after a build: node tools/bench/wallpaper.mjs [--minutes N]
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { app, cpuSeconds, memory, sleep, startApp, startXorg, waitFor } from './desktop.mjs';

const minutesAt = process.argv.indexOf('--minutes');
const MINUTES = minutesAt > 0 ? Number(process.argv[minutesAt + 1]) : 10;
const SETTLE_MS = 15000;

if (process.geteuid() !== 0 || !existsSync(app)) {
  console.error('run as root after a build (tools/setup.sh): Xorg with the dummy driver needs root');
  process.exit(1);
}
const folder = mkdtempSync(join(tmpdir(), 'lumeira-wallpaper-bench-'));
const x = await startXorg(folder);
const home = join(folder, 'home');
const { child, drawn } = await startApp(x.env, home);
const row = (name, text) => console.log(`${name.padEnd(48)} ${text}`);
try {
  await waitFor(() => drawn(1), 60000, 'the first sky');
  await sleep(SETTLE_MS);
  const one = memory(child.pid);
  row('memory, one monitor', `${one.rss.toFixed(0)} MiB resident, ${one.pss.toFixed(0)} MiB proportional (${one.processes} processes)`);

  const cpu0 = cpuSeconds(child.pid);
  const t0 = performance.now();
  await sleep(MINUTES * 60000);
  const busy = cpuSeconds(child.pid) - cpu0;
  const wall = (performance.now() - t0) / 1000;
  row(`idle processor, one monitor, ${MINUTES} min`, `${((busy / wall) * 100).toFixed(2)} % of one core (${busy.toFixed(1)} s in ${wall.toFixed(0)} s)`);

  x.xrandr('--output', 'DUMMY1', '--mode', '1920x1080', '--pos', '1920x0');
  x.xrandr('-q');
  await waitFor(() => drawn(3), 60000, 'the skies of two monitors');
  await sleep(SETTLE_MS);
  const two = memory(child.pid);
  row('memory, two monitors', `${two.rss.toFixed(0)} MiB resident, ${two.pss.toFixed(0)} MiB proportional (${two.processes} processes)`);
} finally {
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  x.openbox.kill();
  x.xorg.kill();
  rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
