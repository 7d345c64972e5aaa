// The flyout page in Chromium with a stand-in native side: what it shows in English and
// Arabic, with prayer times on and off, while the adhan plays and while previewing the day;
// the gear menu by keyboard; mute and undo; and the window fitted once per height change.
// The clock is Playwright's, paused at a chosen moment; the page's timers run only when the
// test moves it. Like the native side, the stand-in sizes the window to each fitted height,
// so the screenshots show what the user sees.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { serve, launch } from '../../tools/browser.mjs';
import { fakeService, endpointsModule, TEST_KEY } from './fixtures/service.mjs';

const ARTIFACTS = fileURLToPath(new URL('../../artifacts/', import.meta.url));
mkdirSync(ARTIFACTS, { recursive: true });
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
const CSP = "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data: blob:; "
  + "media-src 'self' blob:; connect-src 'self' ";
// 15:39 in Cairo on 12 March 2025, ten minutes into Asr (15:29); Maghrib at 18:01.
const IN_ASR = at('2025-03-12T13:39Z');
const HOUR = 60 * MIN;

const serverReady = serve();
const browserReady = launch();
// The product's site, where the direct copy reads the latest version: the running one
// unless a test says otherwise.
const siteReady = fakeService();
after(async () => {
  await (await browserReady).close();
  await (await serverReady).close();
  await (await siteReady).close();
});

/** Waits, by the real clock, until a condition holds. */
async function until(condition, what) {
  for (let i = 0; i < 400; i++) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/**
 * The flyout with the real bridge and a stand-in native side: commands posted to
 * `/ipc/<name>` are noted and answered (the facts, the settings, a store that merges a
 * patch and announces a changed record, whether the adhan plays); `flyout_fit` resizes the
 * window as the native side does. Opened until its first fit.
 */
async function openFlyout({ moment, settings = {}, config = {}, playing = false }) {
  const browser = await browserReady;
  const server = await serverReady;
  // A document the test fulfils (for its policy) counts as outside the loopback address
  // space, so reaching the stand-in site on the loopback address takes this permission.
  const context = await browser.newContext({
    viewport: { width: 360, height: 560 }, deviceScaleFactor: 2, timezoneId: 'Africa/Cairo',
    permissions: ['local-network-access'],
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const stand = { config: { ...CONFIG, ...config }, settings: { ...SETTINGS, ...settings }, calls: [], playing };
  const emit = (name, payload) => page.evaluate(([n, p]) => globalThis.__lumeiraEmit(n, p), [name, payload]);
  await page.route('**/ipc/*', async (route) => {
    const request = route.request();
    const name = new URL(request.url()).pathname.split('/').pop();
    const args = JSON.parse(request.postData() || '{}');
    stand.calls.push({ name, args });
    let answer = null;
    let changed = false;
    if (name === 'app_config') answer = stand.config;
    if (name === 'settings_get') answer = stand.settings;
    if (name === 'adhan_playing') answer = stand.playing;
    if (name === 'settings_set') {
      const before = JSON.stringify(stand.settings);
      stand.settings = { ...stand.settings, ...args.patch };
      changed = JSON.stringify(stand.settings) !== before;
      answer = stand.settings;
    }
    if (name === 'flyout_fit') await page.setViewportSize({ width: 360, height: Math.min(900, Math.max(200, args.height)) });
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify(answer) });
    if (changed) await emit('lumeira://settings', stand.settings);
  });
  // The page under the shell's content security policy, which allows no inline script or
  // style, from a build whose site is the stand-in.
  const site = await siteReady;
  await page.route('**/desktop/flyout.html', async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': CSP + site.origin } });
  });
  const endpoints = endpointsModule({ captureHost: site.origin, captureKey: TEST_KEY, site: site.origin });
  await page.route('**/desktop/endpoints.js', (route) => route.fulfill({ contentType: 'text/javascript', body: endpoints }));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  // Installed well before the moment, so that pausing only ever moves the clock forward.
  await page.clock.install({ time: moment - 10 * MIN });
  await page.clock.pauseAt(moment);
  await page.goto(`${server.url}desktop/flyout.html`);
  const count = (name) => stand.calls.filter((c) => c.name === name).length;
  await until(() => count('flyout_fit') > 0 && count('adhan_playing') > 0, 'the opening');
  const named = (name) => stand.calls.filter((c) => c.name === name).map((c) => c.args);
  return {
    page, context, errors, stand, emit, count, named,
    /** The panel's texts as the user reads them. */
    read: () => page.evaluate(() => {
      const shown = (id) => {
        const element = document.getElementById(id);
        return element.hidden || element.closest('[hidden]') ? null : element.textContent;
      };
      return {
        caption: shown('caption'),
        title: shown('title'),
        countdown: shown('countdown'),
        place: shown('place'),
        note: shown('note'),
        approximate: shown('approximate'),
        rows: [...document.querySelectorAll('#rows li')].map((li) =>
          [li.querySelector('.name').textContent, li.querySelector('.time').textContent, li.className]),
        moon: shown('moon-title') && [shown('moon-title'), shown('moon-times')],
        mute: shown('mute'),
        muted: shown('muted'),
        adhan: !document.getElementById('adhan-bar').hidden,
        update: !document.getElementById('update-bar').hidden,
        scrubber: shown('scrub-time'),
        menu: !document.getElementById('menu').hidden,
        focus: document.activeElement === document.body ? null : document.activeElement.id,
      };
    }),
    shot: (name) => page.screenshot({ path: `${ARTIFACTS}${name}` }),
  };
}

test('in English during Asr: the headline, the rows, the moon and mute; fitted once per height change; the adhan bar', async () => {
  const f = await openFlyout({ moment: IN_ASR });
  const view = await f.read();
  assert.deepEqual({ ...view, rows: undefined }, {
    caption: 'Now', title: 'Asr', countdown: 'Maghrib · 2 hours 22 minutes left', place: 'Cairo · 12 Ramadan 1446',
    note: null, approximate: null, rows: undefined, moon: ['Moon, waxing gibbous', 'Rises 4:28, sets 5:12'],
    mute: 'Mute for today', muted: null, adhan: false, update: false, scrubber: null, menu: false, focus: null,
  });
  assert.deepEqual(view.rows, [
    ['Fajr', '4:42', 'past'], ['Sunrise', '6:08', 'past'], ['Dhuhr', '12:05', 'past'],
    ['Asr', '3:29', 'stressed'], ['Maghrib', '6:01', ''], ['Isha', '7:19', ''],
  ]);
  const fixed = await f.page.evaluate(() => ({
    title: document.title,
    gear: document.getElementById('gear').getAttribute('aria-label'),
    preview: document.getElementById('preview').textContent,
    slider: document.getElementById('slider').getAttribute('aria-label'),
    method: document.getElementById('method').textContent,
    panel: document.getElementById('panel').getBoundingClientRect().height,
    sky: [document.getElementById('sky').width, document.getElementById('sky').height],
    label: document.getElementById('sky').getAttribute('aria-label'),
  }));
  assert.equal(fixed.title, 'Lumeira');
  assert.equal(fixed.gear, 'Settings, Send Feedback and Quit');
  assert.equal(fixed.preview, 'Preview the day');
  assert.equal(fixed.slider, 'Preview the day');
  assert.equal(fixed.method, 'Method: Egyptian General Authority of Survey');
  assert.deepEqual(fixed.sky, [656, 264], 'the strip is 328 by 132 at a pixel ratio of 2');
  assert.match(fixed.label, /^Daylight/);
  assert.deepEqual(f.named('flyout_fit'), [{ height: Math.ceil(fixed.panel) }]);
  await f.shot('flyout-en.png');

  // The next minute changes the time left but not the height: nothing is sent.
  await f.page.clock.runFor(MIN + 50);
  await until(async () => (await f.read()).countdown === 'Maghrib · 2 hours 21 minutes left', 'the next minute');
  assert.equal(f.count('flyout_fit'), 1);

  // The adhan bar grows the panel once; Stop asks the native side, whose event hides it.
  await f.emit('lumeira://adhan', true);
  await until(() => f.count('flyout_fit') === 2, 'the fit with the bar');
  const withBar = f.named('flyout_fit')[1].height;
  assert.ok(withBar >= fixed.panel + 44 + 12, `${withBar}`);
  assert.equal((await f.read()).adhan, true);
  await f.shot('flyout-adhan.png');
  await f.page.click('#adhan-stop');
  await until(() => f.count('adhan_stop') === 1, 'the stop');
  await f.emit('lumeira://adhan', false);
  await until(() => f.count('flyout_fit') === 3, 'the fit without the bar');
  assert.deepEqual(f.named('flyout_fit')[2], f.named('flyout_fit')[0]);
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('in Arabic after Isha, right to left: tomorrow\'s Fajr stressed, Arabic-Indic digits, the adhan playing at start', async () => {
  // 20:00 in Cairo, after Isha (19:19).
  const f = await openFlyout({ moment: at('2025-03-12T18:00Z'), config: { language: 'ar' }, playing: true });
  // The answer to adhan_playing may come after the first picture.
  await until(async () => (await f.read()).adhan === true, 'the adhan bar');
  const view = await f.read();
  assert.equal(view.caption, 'التالي');
  assert.equal(view.title, 'الفجر');
  assert.equal(view.countdown, 'باقي ٨ ساعات و٤١ دقيقة');
  assert.equal(view.place, 'القاهرة، ١٢ رمضان ١٤٤٦');
  assert.deepEqual(view.rows[0], ['الفجر', '٤:٤١', 'stressed']);
  assert.ok(view.rows.slice(1).every((r) => r[2] === 'past'));
  assert.equal(view.mute, 'كتم بقية اليوم');
  assert.equal(view.adhan, true);
  const page = await f.page.evaluate(() => ({
    lang: document.documentElement.lang,
    dir: document.documentElement.dir,
    title: document.title,
    bar: document.getElementById('adhan-bar').textContent.trim().replace(/\s+/g, ' '),
    method: document.getElementById('method').textContent,
    // The preview button sits at the start edge: the right in Arabic.
    preview: document.getElementById('preview').getBoundingClientRect().right,
    gear: document.getElementById('gear').getBoundingClientRect().left,
  }));
  assert.deepEqual([page.lang, page.dir, page.title], ['ar', 'rtl', 'لوميرا']);
  assert.equal(page.bar, 'الأذان يُرفع الآن إيقاف');
  assert.equal(page.method, 'طريقة الحساب: الهيئة المصرية العامة للمساحة');
  assert.equal(page.preview, 360 - 16 - 10);
  assert.equal(page.gear, 16);
  await f.shot('flyout-ar.png');
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('with prayer times off: the sun\'s day, no mute; the settings event brings the prayers back', async () => {
  // 18:30 in Cairo, after sunset (18:01).
  const f = await openFlyout({ moment: at('2025-03-12T16:30Z'), settings: { showPrayerTimes: false } });
  const view = await f.read();
  assert.equal(view.caption, 'Next');
  assert.equal(view.title, 'Sunrise');
  assert.equal(view.countdown, '11 hours 37 minutes left');
  assert.equal(view.place, 'Cairo · Wednesday 12 March');
  assert.deepEqual(view.rows.map((r) => [r[0], r[2]]), [
    ['First light', 'past'], ['Sunrise', 'stressed'], ['Noon', 'past'], ['Sunset', 'past'], ['Last light', 'past'], ['Day length', ''],
  ]);
  assert.equal(view.rows[5][1], '11 h 53 min');
  assert.equal(view.mute, null);
  assert.equal(view.muted, null);
  assert.equal(await f.page.evaluate(() => document.getElementById('mute-area').hidden), true);
  assert.equal(await f.page.evaluate(() => document.getElementById('method').hidden), true);
  await f.shot('flyout-sun.png');

  const fits = f.count('flyout_fit');
  await f.emit('lumeira://settings', { ...f.stand.settings, showPrayerTimes: true });
  await until(async () => (await f.read()).title === 'Isha', 'the prayer model');
  assert.equal((await f.read()).mute, 'Mute for today');
  assert.equal(f.count('flyout_fit'), fits + 1, 'the mute area changed the height');

  // A new language reloads the page.
  const reloaded = f.page.waitForEvent('load');
  await f.emit('lumeira://settings', { ...f.stand.settings, language: 'ar' });
  await reloaded;
  await until(() => f.count('app_config') === 2, 'the new opening');
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('preview the day: the slider runs over the city day, the panel follows, Now and each showing close it', async () => {
  const f = await openFlyout({ moment: IN_ASR });
  const fits = f.count('flyout_fit');
  await f.page.click('#preview');
  let view = await f.read();
  assert.equal(view.scrubber, '3:39');
  assert.equal(await f.page.inputValue('#slider'), String(15 * 60 + 39));
  assert.equal(await f.page.getAttribute('#preview', 'aria-expanded'), 'true');
  await until(() => f.count('flyout_fit') === fits + 1, 'the fit with the scrubber');

  const slide = (minute) => f.page.evaluate((value) => {
    const slider = document.getElementById('slider');
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    slider.dispatchEvent(new Event('change', { bubbles: true }));
  }, minute);
  await slide(0);
  view = await f.read();
  assert.equal(view.scrubber, '12:00');
  assert.equal(view.title, 'Fajr');
  assert.equal(view.countdown, '4 hours 42 minutes left');
  assert.ok(view.rows.every((r) => r[2] !== 'past'));
  assert.equal(await f.page.getAttribute('#slider', 'aria-valuetext'), '12:00');
  await slide(1439);
  view = await f.read();
  assert.equal(view.scrubber, '11:59');
  assert.equal(view.rows[0][1], '4:41', "tomorrow's Fajr");
  await slide(4 * 60 + 50);
  view = await f.read();
  assert.equal(view.caption, 'Now');
  assert.equal(view.title, 'Fajr');
  assert.deepEqual(view.rows[0], ['Fajr', '4:42', 'stressed']);
  await f.shot('flyout-preview.png');

  // The previewed moment stays put while time passes.
  await f.page.clock.runFor(3 * MIN);
  assert.equal((await f.read()).scrubber, '4:50');

  // Now closes it: the live time again (three minutes on).
  await f.page.click('#scrub-now');
  view = await f.read();
  assert.equal(view.scrubber, null);
  assert.equal(view.countdown, 'Maghrib · 2 hours 19 minutes left');
  assert.equal(await f.page.getAttribute('#preview', 'aria-expanded'), 'false');
  assert.equal(f.named('flyout_fit').at(-1).height, f.named('flyout_fit')[0].height);

  // A showing of the window closes an open preview, and the keyboard opens one.
  await f.page.focus('#preview');
  await f.page.keyboard.press('Enter');
  assert.equal(await f.page.getAttribute('#preview', 'aria-expanded'), 'true');
  await f.page.keyboard.press('Tab');
  assert.equal(await f.page.evaluate(() => document.activeElement.id), 'slider');
  await f.page.keyboard.press('ArrowRight');
  assert.equal(await f.page.inputValue('#slider'), String(15 * 60 + 43));
  await f.emit('lumeira://flyout-shown', null);
  assert.equal((await f.read()).scrubber, null);
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('the gear menu by keyboard: the first item focused, arrows wrap, Escape closes the menu and then the flyout', async () => {
  const f = await openFlyout({ moment: IN_ASR });
  const focused = () => f.page.evaluate(() => document.activeElement.dataset.action ?? document.activeElement.id);
  await f.page.keyboard.press('Tab');
  await f.page.keyboard.press('Tab');
  assert.equal(await focused(), 'gear');
  await f.page.keyboard.press('Enter');
  assert.equal((await f.read()).menu, true);
  assert.equal(await f.page.getAttribute('#gear', 'aria-expanded'), 'true');
  assert.equal(await focused(), 'settings');
  const moves = [];
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp']) {
    await f.page.keyboard.press(key);
    moves.push(await focused());
  }
  assert.deepEqual(moves, ['feedback', 'quit', 'settings', 'quit', 'feedback']);
  await f.shot('flyout-gear.png');
  // The menu fits inside the window.
  const bottom = await f.page.evaluate(() => document.getElementById('menu').getBoundingClientRect().bottom);
  assert.ok(bottom <= f.named('flyout_fit').at(-1).height, `${bottom}`);

  await f.page.keyboard.press('Escape');
  assert.equal((await f.read()).menu, false);
  assert.equal(await focused(), 'gear');
  assert.equal(f.count('flyout_hide'), 0);
  await f.page.keyboard.press('Escape');
  await until(() => f.count('flyout_hide') === 1, 'the flyout hidden');

  // Choosing items: each closes the menu and calls its command.
  await f.page.keyboard.press('Enter');
  await f.page.keyboard.press('ArrowDown');
  await f.page.keyboard.press('Enter');
  await until(() => f.count('open_window') === 1, 'feedback');
  assert.deepEqual(f.named('open_window'), [{ kind: 'feedback' }]);
  assert.equal((await f.read()).menu, false);
  await f.page.click('#gear');
  await f.page.click('[data-action="settings"]');
  await f.page.click('#gear');
  await f.page.click('[data-action="quit"]');
  await until(() => f.count('quit_app') === 1, 'quit');
  assert.deepEqual(f.named('open_window'), [{ kind: 'feedback' }, { kind: 'settings' }]);

  // A click outside closes it, and so does a showing of the window.
  await f.page.click('#gear');
  await f.page.click('#title');
  assert.equal((await f.read()).menu, false);
  await f.page.click('#gear');
  await f.emit('lumeira://flyout-shown', null);
  assert.equal((await f.read()).menu, false);
  assert.equal(f.count('flyout_hide'), 1);
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('mute for today stops the adhan and saves the next midnight; undo saves none; a mute that ran out shows the button', async () => {
  // 23:58 in Cairo.
  const f = await openFlyout({ moment: at('2025-03-12T21:58Z') });
  await f.page.focus('#mute');
  await f.page.keyboard.press('Enter');
  await until(async () => (await f.read()).muted !== null, 'the muted row');
  const commands = f.stand.calls.map((c) => c.name).filter((n) => n === 'adhan_stop' || n === 'settings_set');
  assert.deepEqual(commands, ['adhan_stop', 'settings_set']);
  assert.deepEqual(f.named('settings_set'), [{ patch: { muteUntilMs: at('2025-03-12T22:00Z') } }]);
  let view = await f.read();
  assert.equal(view.mute, null);
  assert.equal(view.muted.replace(/\s+/g, ''), 'MuteduntilmidnightUndomute');
  assert.equal(await f.page.evaluate(() => document.activeElement.id), 'undo');

  await f.page.keyboard.press('Enter');
  await until(async () => (await f.read()).mute !== null, 'the mute button again');
  assert.deepEqual(f.named('settings_set')[1], { patch: { muteUntilMs: null } });
  assert.equal(await f.page.evaluate(() => document.activeElement.id), 'mute');

  // Muted again, then midnight passes: the next picture shows the button without any event.
  await f.page.click('#mute');
  await until(async () => (await f.read()).muted !== null, 'muted again');
  const events = f.count('settings_set');
  await f.page.clock.runFor(3 * MIN);
  await until(async () => (await f.read()).mute !== null, 'the mute run out');
  assert.equal(f.count('settings_set'), events);
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('with no adhan and no notifications there is nothing to mute', async () => {
  const f = await openFlyout({ moment: IN_ASR, settings: { adhan: 'off', notificationsOn: false } });
  const view = await f.read();
  assert.equal(view.mute, null);
  assert.equal(view.muted, null);
  assert.equal(await f.page.evaluate(() => document.getElementById('mute-area').hidden), false, 'the line stays');
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('the direct copy offers a newer version from the site, asks at most once a day, and "Get it" opens the download page', async () => {
  const site = await siteReady;
  site.requests.length = 0;
  site.answer = () => ({ status: 200, body: '{"version":"0.2.0"}' });
  const f = await openFlyout({ moment: IN_ASR });
  await until(async () => (await f.read()).update, 'the update bar');
  assert.equal(await f.page.evaluate(() => document.getElementById('update-text').textContent), 'Lumeira 0.2.0 is ready');
  assert.deepEqual(site.requests.map((r) => [r.method, r.path]), [['GET', '/linux/latest.json']]);
  const fitted = f.count('flyout_fit');
  await f.page.click('#update-get');
  await until(() => f.count('open_windows_settings') === 1, 'the download page');
  assert.deepEqual(f.named('open_windows_settings'), [{ page: 'update' }]);
  assert.ok(fitted >= 2, 'fitted again for the bar');

  // The hourly checks answer from the memory until a day has passed (the clock jumps, so
  // the minute's pictures are not all drawn).
  site.answer = () => ({ status: 200, body: '{"version":"0.1.0"}' });
  await f.page.clock.fastForward(23 * HOUR);
  assert.equal(site.requests.length, 1);
  await f.page.clock.fastForward(HOUR);
  await until(async () => !(await f.read()).update, 'the bar gone');
  assert.equal(site.requests.length, 2);
  assert.deepEqual(f.errors, []);
  await f.context.close();
});

test('the packaged copy never asks, and shows no update bar', async () => {
  const site = await siteReady;
  site.requests.length = 0;
  site.answer = () => ({ status: 200, body: '{"version":"9.0.0"}' });
  const f = await openFlyout({ moment: IN_ASR, config: { packaged: true, direct: false } });
  await f.page.clock.fastForward(HOUR);
  assert.equal((await f.read()).update, false);
  assert.equal(site.requests.length, 0);
  assert.deepEqual(f.errors, []);
  await f.context.close();
});
