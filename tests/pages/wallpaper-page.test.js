// The wallpaper page in Chromium with a stand-in native side: its opening in order, what the
// primary screen sends and when, other screens that only draw, following settings, pause and
// resume, and a city list that cannot be read. The clock is Playwright's, paused at a chosen
// moment; the page's timers run only when the test moves it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { serve, launch } from '../../tools/browser.mjs';
import { fakeService, endpointsModule, TEST_KEY } from './fixtures/service.mjs';

const ARTIFACTS = fileURLToPath(new URL('../../artifacts/', import.meta.url));
const MIN = 60_000;
const at = (iso) => Date.parse(iso);

const CONFIG = { language: 'en', version: '0.1.0', windowsBuild: null, arch: 'x86_64', packaged: false, direct: true };
const SETTINGS = {
  onboarded: true, language: 'system', cityId: 360630, showPrayerTimes: true, scene: 'automatic',
  markers: 'prayerTimes', showsAllTimes: true, method: 'automatic', asrSchool: 'standard',
  hijriAdjustmentDays: 0, notificationsOn: true, adhan: 'madinah', adhanFileName: null, muteUntilMs: null,
  showsWallpaper: true, pauseOnBattery: false, shareUsage: true, installId: '0123456789abcdef0123456789abcdef',
  lastSnapshotDay: '', reported: null, menuOpens: 0,
};
const BASELINE = { scene: 'automatic', prayer_times: 'on', method: 'automatic', adhan: 'madinah' };
const LABELS_EN = {
  open: 'Open Lumeira', mute: 'Mute for today', settings: 'Settings…', feedback: 'Send Feedback…', quit: 'Quit Lumeira', stopAdhan: 'Stop adhan',
};

const serverReady = serve();
const browserReady = launch();
const captureReady = fakeService();
after(async () => {
  await (await browserReady).close();
  await (await serverReady).close();
  await (await captureReady).close();
});

/**
 * The wallpaper page with the real bridge and a stand-in native side: commands posted to
 * `/ipc/<name>` are noted and answered from `stand` (the facts, the settings record, a
 * settings store that merges a patch and announces a changed record), and events are
 * delivered through the bridge's `__lumeiraEmit` as the native side delivers them. The
 * clock is paused at `moment`; the page is opened until `sky_ready` (or until it gave up).
 * `place` undefined leaves the place record out; `failing` commands answer an error;
 * `answers` gives other commands' answers by name.
 */
async function openWallpaper({
  moment, place, settings = {}, config = {}, failing = [], answers = {}, routes, zone = 'Africa/Cairo',
}) {
  const browser = await browserReady;
  const server = await serverReady;
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: 1, timezoneId: zone });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const stand = { config: { ...CONFIG, ...config }, settings: { ...SETTINGS, ...settings }, calls: [] };
  const emit = (name, payload) => page.evaluate(([n, p]) => globalThis.__lumeiraEmit(n, p), [name, payload]);
  await page.route('**/ipc/*', async (route) => {
    const request = route.request();
    const name = new URL(request.url()).pathname.split('/').pop();
    const args = JSON.parse(request.postData() || '{}');
    stand.calls.push({ name, args });
    if (failing.includes(name)) return route.fulfill({ status: 500, contentType: 'text/plain', body: 'denied' });
    let answer = null;
    let changed = false;
    if (name === 'app_config') answer = stand.config;
    if (name === 'settings_get') answer = stand.settings;
    if (Object.hasOwn(answers, name)) answer = answers[name]();
    if (name === 'settings_set') {
      const before = JSON.stringify(stand.settings);
      stand.settings = { ...stand.settings, ...args.patch };
      changed = JSON.stringify(stand.settings) !== before;
      answer = stand.settings;
    }
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify(answer) });
    // A page reloading meanwhile misses the event, as it would miss the native side's.
    if (changed) await emit('lumeira://settings', stand.settings).catch(() => {});
  });
  if (routes) await routes(page);
  if (place !== undefined) await page.addInitScript((record) => { window.__LUMEIRA_PLACE__ = record; }, place);
  // Commands may reach the network in another order than the page issued them: the order
  // is noted where the page calls fetch.
  await page.addInitScript(() => {
    const fetch = window.fetch;
    window.__issued = [];
    window.fetch = function noted(input, init) {
      const match = String(input instanceof Request ? input.url : input).match(/\/ipc\/([^/?#]+)$/);
      if (match) window.__issued.push(match[1]);
      return fetch.call(this, input, init);
    };
  });
  await page.clock.install({ time: moment - 10 * 60_000 });  // pausing then only moves it forward
  await page.clock.pauseAt(moment);
  await page.goto(`${server.url}desktop/wallpaper.html`);
  const opened = () => stand.calls.some((c) => c.name === 'sky_ready' || /not drawn/.test(c.args.text));
  await until(opened, 'the opening');
  return {
    page, context, errors, stand, emit,
    calls: () => stand.calls.slice(),
    issued: () => page.evaluate(() => window.__issued.slice()),
    count: (name) => stand.calls.filter((c) => c.name === name).length,
    /** A change saved by another window: stored, then announced to the page. */
    change: (patch) => {
      stand.settings = { ...stand.settings, ...patch };
      return emit('lumeira://settings', stand.settings);
    },
  };
}

/** Waits, by the real clock, until a condition holds. */
async function until(condition, what) {
  for (let i = 0; i < 400; i++) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const named = (calls, name) => calls.filter((c) => c.name === name);

test('without a place record the page is the primary screen: it opens in order and reports', async () => {
  // 14:00 in Cairo: Asr is at 15:29.
  const { page, context, errors, calls, issued, count, change, emit } = await openWallpaper({ moment: at('2025-03-12T12:00Z') });
  // The baseline save announces the settings, and the list goes again after that event.
  await until(() => count('set_prayers') === 2, 'the list again');
  const all = await calls();
  assert.deepEqual(await issued(), [
    'app_config', 'settings_get', 'set_tooltip', 'set_prayers', 'log_line', 'sky_ready', 'set_labels', 'settings_set',
    'take_crash', 'set_prayers',
  ]);
  assert.equal(named(all, 'log_line')[0].args.text, 'sky 0 drawn: Cairo (360630) en 1440x900px');
  assert.deepEqual(named(all, 'set_tooltip')[0].args, { text: 'Lumeira: Asr 1:29 left' });
  const [list, again] = named(all, 'set_prayers');
  assert.deepEqual(list.args.prayers.map((p) => [p.prayer, new Date(p.atMs).toISOString().slice(11, 16), p.body]), [
    ['fajr', '02:42', 'Cairo · 4:42 AM'],
    ['dhuhr', '10:05', 'Cairo · 12:05 PM'],
    ['asr', '13:29', 'Cairo · 3:29 PM'],
    ['maghrib', '16:01', 'Cairo · 6:01 PM'],
    ['isha', '17:19', 'Cairo · 7:19 PM'],
  ]);
  assert.equal(list.args.prayers[2].title, "It's time for Asr");
  assert.equal(list.args.stopLabel, 'Stop adhan');
  assert.equal(list.args.muteEndMs, at('2025-03-12T22:00Z'));
  assert.deepEqual(again.args, list.args);
  assert.deepEqual(named(all, 'set_labels')[0].args, { labels: LABELS_EN });
  assert.deepEqual(named(all, 'settings_set')[0].args, { patch: { reported: BASELINE } });

  const look = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    dir: document.documentElement.dir,
    label: document.getElementById('sky').getAttribute('aria-label'),
  }));
  assert.deepEqual([look.lang, look.dir], ['en', 'ltr']);
  assert.match(look.label, /^Daylight/);
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: `${ARTIFACTS}wallpaper-cairo-en.png` });

  // The next minute changes only the time left.
  const before = (await calls()).length;
  await page.clock.runFor(MIN + 50);
  await until(() => count('set_tooltip') === 2, 'the next minute');
  assert.deepEqual((await calls()).slice(before).map((c) => [c.name, c.args.text]), [['set_tooltip', 'Lumeira: Asr 1:28 left']]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('another screen only draws, logs and says it is ready', async () => {
  const { page, context, errors, calls, issued, count, change, emit } = await openWallpaper({
    moment: at('2025-03-12T12:00Z'),
    place: { index: 1, primary: false, safeArea: { x: 0.0, y: 0.0, width: 1440.0, height: 860.0 } },
  });
  await page.clock.runFor(2 * MIN);
  await change({ scene: 'sea' });
  // Give the change time to be followed; a primary screen would have sent the list by now.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const all = await calls();
  assert.deepEqual(await issued(), ['app_config', 'settings_get', 'log_line', 'sky_ready']);
  assert.equal(named(all, 'log_line')[0].args.text, 'sky 1 drawn: Cairo (360630) en 1440x900px');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a settings change that only changes the scene sends the list again; a new language reloads', async () => {
  const { page, context, errors, calls, issued, count, change, emit } = await openWallpaper({
    moment: at('2025-03-12T12:00Z'), settings: { reported: BASELINE },
  });
  const opening = await calls();
  assert.equal(named(opening, 'set_prayers').length, 1);
  assert.equal(named(opening, 'settings_set').length, 0, 'a saved baseline is kept');

  const openingIssued = (await issued()).length;
  await change({ scene: 'sea' });
  await until(() => count('set_prayers') === 3, 'the list twice more');
  // The list again (same times), the moved baseline, and the list once more after its event.
  assert.deepEqual((await issued()).slice(openingIssued), ['set_prayers', 'settings_set', 'set_prayers']);
  const after = (await calls()).slice(opening.length);
  assert.deepEqual(named(after, 'set_prayers')[0].args, named(opening, 'set_prayers')[0].args);
  assert.deepEqual(named(after, 'settings_set')[0].args, { patch: { reported: { ...BASELINE, scene: 'sea' } } });

  const reloaded = page.waitForEvent('load');
  await change({ language: 'ar' });
  await reloaded;
  await until(() => count('app_config') === 2, 'the new opening');
  assert.deepEqual(errors, []);
  await context.close();
});

test('pause stops the sky; resume draws at once', async () => {
  const { page, context, errors, calls, issued, count, change, emit } = await openWallpaper({
    moment: at('2025-03-12T12:00Z'), settings: { reported: BASELINE },
  });
  await emit('lumeira://pause', null);
  const paused = (await calls()).length;
  await page.clock.runFor(3 * MIN);
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.clock.runFor(MIN);
  assert.equal((await calls()).length, paused, 'nothing drawn while paused');
  await emit('lumeira://resume', null);
  await until(() => count('set_tooltip') === 2, 'a picture on resume');
  assert.deepEqual(named(await calls(), 'set_tooltip')[1].args, { text: 'Lumeira: Asr 1:25 left' });
  assert.deepEqual(errors, []);
  await context.close();
});

/**
 * What the page holds once the garbage is collected: its DOM, the event listeners where the
 * page and the live sky add them, the timers waiting on the clock, and the drawing objects
 * alive (canvases, contexts, images and paths, counted through their prototypes).
 */
async function held(page, session) {
  await session.send('HeapProfiler.collectGarbage');
  const count = async (expression, measure) => {
    const { result } = await session.send('Runtime.evaluate', { expression });
    try {
      return await measure(result.objectId);
    } finally {
      await session.send('Runtime.releaseObject', { objectId: result.objectId });
    }
  };
  const out = { dom: await session.send('Memory.getDOMCounters') };
  const targets = { window: 'window', document: 'document', fonts: 'document.fonts', canvas: "document.getElementById('sky')" };
  for (const [name, expression] of Object.entries(targets)) {
    out[`listeners on ${name}`] = await count(expression, async (objectId) =>
      (await session.send('DOMDebugger.getEventListeners', { objectId, depth: 0 })).listeners.length);
  }
  // The context's last fill may be a gradient or a pattern, so neither is counted.
  const kinds = ['HTMLCanvasElement', 'OffscreenCanvas', 'CanvasRenderingContext2D', 'OffscreenCanvasRenderingContext2D',
    'ImageData', 'ImageBitmap', 'Path2D'];
  for (const kind of kinds) {
    out[kind] = await count(`${kind}.prototype`, async (prototypeObjectId) => {
      const { objects } = await session.send('Runtime.queryObjects', { prototypeObjectId });
      const { result } = await session.send('Runtime.callFunctionOn', {
        objectId: objects.objectId, functionDeclaration: 'function () { return this.length; }', returnByValue: true,
      });
      await session.send('Runtime.releaseObject', { objectId: objects.objectId });
      return result.value;
    });
  }
  out.timers = await page.evaluate(() => globalThis.__pwClock.controller._timers.size);
  return out;
}

test('hundreds of repaints through the evening, the night and midnight leave the page holding what it held', async () => {
  // 17:50 in Cairo: sunset and Maghrib at 18:01, Isha at 19:19, the stars, then midnight.
  const { page, context, errors, count } = await openWallpaper({ moment: at('2025-03-12T15:50Z'), settings: { reported: BASELINE } });
  const session = await context.newCDPSession(page);
  // A canvas read back often stays off the graphics card, whose cache in WebKitGTK kept
  // every minute's star paths.
  assert.equal(await page.evaluate(() =>
    document.getElementById('sky').getContext('2d').getContextAttributes().willReadFrequently), true);
  await page.clock.runFor(10 * MIN);
  const early = await held(page, session);
  assert.equal(early.timers, 1, 'the minute timer alone');
  assert.equal(early.OffscreenCanvas, 2, 'the grain tile and its block');
  await page.clock.runFor(400 * MIN);
  // A canvas keeps one context, whose script wrapper comes and goes with the collector's
  // timing: contexts may number up to their canvases, and everything else stays exact.
  const contexts = (kept) => {
    const { CanvasRenderingContext2D: onScreen, OffscreenCanvasRenderingContext2D: offScreen, ...rest } = kept;
    assert.ok(onScreen <= kept.HTMLCanvasElement, `${onScreen} contexts for ${kept.HTMLCanvasElement} canvases`);
    assert.ok(offScreen <= kept.OffscreenCanvas, `${offScreen} contexts for ${kept.OffscreenCanvas} offscreen canvases`);
    return rest;
  };
  assert.deepEqual(contexts(await held(page, session)), contexts(early));
  await until(() => count('set_prayers') === 2, "the next day's list");
  assert.deepEqual(errors, []);
  await context.close();
});

test('in Arabic with prayer times off: sun names, Arabic words, and the empty list sent once', async () => {
  // 18:30 in Cairo, after sunset (18:01); Isha at 19:19.
  const { page, context, errors, calls, issued, count, change, emit } = await openWallpaper({
    moment: at('2025-03-12T16:30Z'), config: { language: 'ar' },
    settings: { showPrayerTimes: false, reported: { ...BASELINE, prayer_times: 'off' } },
  });
  await page.clock.runFor(2 * MIN + 50);
  await until(() => count('set_tooltip') === 3, 'two more minutes');
  const all = await calls();
  assert.deepEqual(named(all, 'set_tooltip').map((c) => c.args.text), [
    'لوميرا: العشاء باقي ٤٩ د', 'لوميرا: العشاء باقي ٤٨ د', 'لوميرا: العشاء باقي ٤٧ د',
  ]);
  assert.deepEqual(named(all, 'set_prayers').map((c) => c.args), [
    { prayers: [], stopLabel: 'إيقاف الأذان', muteEndMs: at('2025-03-12T22:00Z') },
  ]);
  assert.equal(named(all, 'set_labels')[0].args.labels.quit, 'إنهاء لوميرا');
  assert.equal(named(all, 'log_line')[0].args.text, 'sky 0 drawn: Cairo (360630) ar 1440x900px');
  assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), ['ar', 'rtl']);
  await page.screenshot({ path: `${ARTIFACTS}wallpaper-cairo-ar.png` });
  assert.deepEqual(errors, []);
  await context.close();
});

test("Cairo's 25-hour day ends at Friday's midnight; failed commands do not stop the page", async () => {
  // 23:30 on Thursday 31 October 2024, the second time (clocks went back at midnight).
  const failing = ['set_tooltip', 'set_prayers', 'set_labels', 'sky_ready', 'settings_set', 'log_line'];
  const { page, context, errors, calls, issued, count, change, emit } = await openWallpaper({ moment: at('2024-10-31T21:30Z'), failing });
  const [thursday] = named(await calls(), 'set_prayers');
  assert.equal(thursday.args.muteEndMs, at('2024-10-31T22:00Z'));
  assert.equal(thursday.args.prayers[0].atMs, at('2024-10-31T02:40Z'), "Thursday's Fajr, 05:40 EEST");
  await page.clock.runFor(31 * MIN);
  await until(() => count('set_prayers') >= 2, 'the list after midnight');
  const friday = named(await calls(), 'set_prayers').at(-1);
  assert.equal(friday.args.muteEndMs, at('2024-11-01T22:00Z'));
  assert.ok(friday.args.prayers.every((p) => p.atMs > at('2024-10-31T22:00Z')));
  assert.deepEqual(errors, []);
  await context.close();
});

test('a city list that cannot be read leaves the night background and says why', async () => {
  const { page, context, calls, issued } = await openWallpaper({
    moment: at('2025-03-12T12:00Z'),
    routes: (p) => p.route('**/sky/data/cities.json', (route) => route.fulfill({ status: 404, body: '' })),
  });
  const all = await calls();
  assert.deepEqual(await issued(), ['app_config', 'settings_get', 'log_line']);
  assert.equal(named(all, 'log_line')[0].args.text, 'sky 0 not drawn: Could not read the city list (404)');
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(background, 'rgb(16, 22, 38)');
  await context.close();
});

test('the next start draws the city drawn last before reading the city list; another build or city reads it', async () => {
  const { page, context, stand, change } = await openWallpaper({ moment: at('2025-03-12T12:00Z') });
  const memo = () => page.evaluate(() => JSON.parse(localStorage.getItem('wallpaper.city')));
  assert.deepEqual({ ...(await memo()), city: (await memo()).city.id },
    { version: '0.1.0', cityId: 360630, zone: 'Africa/Cairo', city: 360630 });
  let listReads = 0;
  let listFails = true;
  await page.route('**/sky/data/cities.json', (route) => {
    listReads += 1;
    return listFails ? route.fulfill({ status: 404, body: '' }) : route.continue();
  });
  const logs = () => named(stand.calls, 'log_line').map((c) => c.args.text);
  const drawnLines = () => logs().filter((t) => t.startsWith('sky 0 drawn: ')).length;

  // A restart of the same build for the same city draws without the list.
  const before = drawnLines();
  await page.reload();
  await until(() => drawnLines() > before, 'the restarted page to draw');
  assert.match(logs().at(-1), /^sky 0 drawn: Cairo \(360630\) en /);
  assert.equal(listReads, 0, 'the city list was not read');

  // A new city needs the list: unreadable, the city stays and the page says why; readable,
  // the next new city is drawn and remembered.
  await change({ cityId: 2643743 });
  await until(() => logs().some((t) => t.startsWith('sky 0: the city list: ')), 'the failed city change');
  assert.equal(logs().find((t) => t.startsWith('sky 0: the city list: ')), 'sky 0: the city list: Could not read the city list (404)');
  assert.equal((await memo()).cityId, 360630);
  listFails = false;
  await change({ cityId: 104515 });
  await until(async () => (await memo())?.cityId === 104515, 'Makkah remembered');
  assert.equal((await memo()).city.id, 104515);

  // Remembered by another build: the list is read, and without it nothing is drawn.
  listFails = true;
  await page.evaluate(() => {
    const kept = JSON.parse(localStorage.getItem('wallpaper.city'));
    localStorage.setItem('wallpaper.city', JSON.stringify({ ...kept, version: '0.0.9' }));
  });
  const reads = listReads;
  await page.reload();
  await until(() => logs().some((t) => t.startsWith('sky 0 not drawn: ')), 'the page to give up');
  assert.ok(listReads > reads, 'the city list was read');
  await context.close();
});

test('usage reports: the last crash at start, a changed setting, the snapshot once per city day across a restart, and what waits', async () => {
  const service = await captureReady;
  service.requests.length = 0;
  service.answer = () => ({ status: 200, body: '{"status":"Ok"}' });
  const endpoints = endpointsModule({ captureHost: service.origin, captureKey: TEST_KEY, site: service.origin });
  let crash = { message: 'index out of range', location: 'src/app/app.cpp:42', app_version: '0.0.9' };
  const waitingReport = { event: 'feedback_sent', installId: SETTINGS.installId, properties: { text: 'sent offline' } };
  // 23:58 in Cairo: the first snapshot goes at 23:59, the next after midnight.
  const { page, context, errors, stand, count, change } = await openWallpaper({
    moment: at('2025-03-12T21:58Z'),
    settings: { reported: BASELINE, menuOpens: 3 },
    answers: { take_crash: () => [crash, (crash = null)][0] },
    routes: async (p) => {
      await p.route('**/desktop/endpoints.js', (route) => route.fulfill({ contentType: 'text/javascript', body: endpoints }));
      await p.addInitScript((report) => {
        if (!sessionStorage.getItem('loaded')) localStorage.setItem('lumeira.waiting', JSON.stringify([report]));
        sessionStorage.setItem('loaded', '1');
      }, waitingReport);
    },
  });
  const events = () => service.requests.map((r) => JSON.parse(r.body));
  await until(() => service.requests.length === 1, 'the crash report');
  assert.deepEqual(events()[0].event, '$exception');
  assert.equal(events()[0].properties.app_version, '0.0.9');

  await change({ scene: 'sea' });
  await until(() => service.requests.length === 2 && stand.settings.reported.scene === 'sea', 'the change and its baseline');
  assert.deepEqual(events()[1].properties, {
    setting: 'scene', value: 'sea', platform: 'linux', $process_person_profile: false, $geoip_disable: true,
  });

  // The first minute sends no snapshot; the next picture does, then what waits.
  await page.clock.runFor(MIN + 50);
  await until(() => service.requests.length === 4, 'the snapshot and the waiting report');
  const [snapshot, waited] = events().slice(2);
  assert.equal(snapshot.event, 'daily_snapshot');
  assert.deepEqual([snapshot.properties.city, snapshot.properties.scene, snapshot.properties.menu_opens], ['Cairo', 'sea', 3]);
  assert.deepEqual([waited.event, waited.properties.text], ['feedback_sent', 'sent offline']);
  await until(() => stand.settings.lastSnapshotDay === '2025-03-12', 'the day saved');
  assert.equal(stand.settings.menuOpens, 0);
  // The queue is emptied once the service has answered, which can be a moment after it received.
  await until(async () => (await page.evaluate(() => localStorage.getItem('lumeira.waiting'))) === null, 'the queue emptied');

  // After the city's midnight the next day's goes; a restart that day sends none.
  await page.clock.runFor(MIN);
  await until(() => service.requests.length === 5, 'the next day\'s snapshot');
  assert.equal(events()[4].event, 'daily_snapshot');
  await until(() => stand.settings.lastSnapshotDay === '2025-03-13', 'the next day saved');
  const reloaded = page.waitForEvent('load');
  await page.reload();
  await reloaded;
  await until(() => count('sky_ready') === 2, 'the page again');
  await page.clock.runFor(3 * MIN);
  await until(() => count('set_tooltip') >= 5, 'three more minutes');
  assert.equal(service.requests.length, 5, 'no crash record left, no second snapshot');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a service that hangs or fails never stops the page: each minute still reports, and the snapshot is tried again', async () => {
  const service = await captureReady;
  service.requests.length = 0;
  service.answer = () => 'hang';
  const endpoints = endpointsModule({ captureHost: service.origin, captureKey: TEST_KEY, site: service.origin });
  const { page, context, errors, stand, count } = await openWallpaper({
    moment: at('2025-03-12T12:00Z'), settings: { reported: BASELINE },
    routes: (p) => p.route('**/desktop/endpoints.js', (route) => route.fulfill({ contentType: 'text/javascript', body: endpoints })),
  });
  await page.clock.runFor(MIN + 50);
  await until(() => service.requests.length === 1, 'the hanging snapshot');
  // The pictures go on while it hangs; given up after the time-out, it is tried again with
  // the next picture.
  await page.clock.runFor(MIN);
  await until(() => count('set_tooltip') === 3 && service.requests.length === 2, 'the next minute and attempt');
  service.answer = () => ({ status: 500 });
  await page.clock.runFor(MIN);
  await until(() => service.requests.length === 3 && count('set_tooltip') === 4, 'the attempt that fails');
  assert.equal(stand.settings.lastSnapshotDay, '', 'a failure saves no day');
  service.answer = () => ({ status: 200 });
  await page.clock.runFor(MIN);
  await until(() => stand.settings.lastSnapshotDay === '2025-03-12', 'the day saved');
  assert.deepEqual(errors, []);
  await context.close();
});
