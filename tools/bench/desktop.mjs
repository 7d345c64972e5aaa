// What the desktop benchmarks share: Xorg with the dummy video driver (as root) and openbox,
// the real application on a fresh profile in Cairo, and the memory and processor time of
// its whole process tree.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const top = new URL('../../', import.meta.url).pathname;
export const app = join(top, 'build/lumeira');
const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const MODE = ['1920x1080', '173.00', '1920', '2048', '2248', '2576', '1080', '1083', '1088', '1120', '-hsync', '+vsync'];
const XORG_CONF = new URL('../../tests/desktop/xorg-dummy.conf', import.meta.url).pathname;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** `spawnOptions` are added to the X server's and openbox's (`detached`, say). */
export async function startXorg(folder, spawnOptions = {}) {
  const xorg = spawn('Xorg', ['-config', XORG_CONF, '-logfile', join(folder, 'xorg.log'), '-noreset', '-novtswitch',
    '-sharevts', '-nolisten', 'tcp', '-displayfd', '3'], { ...spawnOptions, stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve) => xorg.stdio[3].once('data', (d) => resolve(String(d).trim())));
  const env = { ...process.env, DISPLAY: `:${number}`, GDK_BACKEND: 'x11' };
  const xrandr = (...args) => execFileSync('xrandr', args, { env });
  xrandr('--newmode', ...MODE);
  for (const output of ['DUMMY0', 'DUMMY1']) xrandr('--addmode', output, '1920x1080');
  xrandr('--output', 'DUMMY0', '--mode', '1920x1080', '--pos', '0x0', '--primary');
  xrandr('-q');
  const openbox = spawn('openbox', ['--sm-disable'], { ...spawnOptions, env, stdio: 'ignore' });
  await sleep(500);
  return { xorg, openbox, env, xrandr };
}

// Every process's parent and processor ticks so far (user and system, the dead children's
// too), read from /proc once so that several trees can be measured from one reading.
export function processTable() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ticks = Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
      table.set(Number(name), { parent: Number(fields[1]), ticks });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

// Every process descended from `root`, itself included.
export function tree(root, table = processTable()) {
  const found = [root];
  for (let i = 0; i < found.length; i++) {
    for (const [pid, { parent }] of table) if (parent === found[i]) found.push(pid);
  }
  return found;
}

/** Resident and proportional set sizes of the tree in MiB, in all and process by process. */
export function memory(root) {
  let rss = 0;
  let pss = 0;
  const each = [];
  const pids = tree(root);
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(rollup)[1]);
      const own = { pid, name, rss: kib('Rss') / 1024, pss: kib('Pss') / 1024 };
      each.push(own);
      rss += own.rss;
      pss += own.pss;
    } catch {
      // gone meanwhile
    }
  }
  return { processes: pids.length, rss, pss, each };
}

// Processor time of the tree so far, in seconds (user and system, the dead children's too).
export function cpuSeconds(root, table = processTable()) {
  let ticks = 0;
  for (const pid of tree(root, table)) ticks += table.get(pid)?.ticks ?? 0;
  return ticks / TICKS;
}

/**
 * `extra` is set last: a session bus, the desktop's name. `program` is another build;
 * `spawnOptions` are added to its own.
 */
export async function startApp(env, home, extra = {}, program = app, spawnOptions = {}) {
  const data = join(home, 'data', 'com.lumeira.app');
  mkdirSync(data, { recursive: true });
  mkdirSync(join(home, 'run'), { mode: 0o700, recursive: true });
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ onboarded: true }));
  const appEnv = {
    ...env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: join(home, 'run'),
    XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'), NO_AT_BRIDGE: '1',
    TZ: 'Africa/Cairo', DBUS_SESSION_BUS_ADDRESS: 'disabled:', ...extra,
  };
  const child = spawn(program, [], { ...spawnOptions, env: appEnv, stdio: 'ignore' });
  const log = join(data, 'lumeira.log');
  const drawn = (count) => existsSync(log) && (readFileSync(log, 'utf8').match(/ sky \d+ drawn: /g) ?? []).length >= count;
  return { child, log, drawn, env: appEnv };
}

export async function waitFor(check, ms, what) {
  const t0 = performance.now();
  while (!check()) {
    if (performance.now() - t0 > ms) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

