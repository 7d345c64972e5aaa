// The Settings window in Chromium with a stand-in native side: the four pages in English and
// Arabic, light and dark (screenshots under artifacts/), and what each control saves, asks
// and shows. The stand-in keeps a settings record, merges each patch and announces a changed
// record as the native side does, so the page redraws from what it hears back.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve, launch } from '../../tools/browser.mjs';

const ARTIFACTS = fileURLToPath(new URL('../../artifacts/', import.meta.url));
mkdirSync(ARTIFACTS, { recursive: true });

const CONFIG = { language: 'en', version: '0.1.0', windowsBuild: null, arch: 'x86_64', packaged: false, direct: true };
const SETTINGS = {
  onboarded: true, language: 'system', cityId: 360630, showPrayerTimes: true, scene: 'automatic',
  markers: 'prayerTimes', showsAllTimes: true, method: 'automatic', asrSchool: 'standard',
  hijriAdjustmentDays: 0, notificationsOn: true, adhan: 'madinah', adhanFileName: null, muteUntilMs: null,
  showsWallpaper: true, pauseOnBattery: false, shareUsage: true, installId: '0123456789abcdef0123456789abcdef',
  lastSnapshotDay: '', reported: null, menuOpens: 0,
};
const CSP = "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data: blob:; "
  + "media-src 'self' blob:; connect-src 'self'";
const LONDON = 2643743;
const CAIRO = 360630;
const MAKKAH = 104515;

const serverReady = serve();
const browserReady = launch();
after(async () => {
  await (await browserReady).close();
  await (await serverReady).close();
});

/** Waits, by the real clock, until a condition holds. */
async function until(condition, what, ms = 10_000) {
  for (const end = Date.now() + ms; Date.now() < end;) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** A WAV file of silence with exactly `size` bytes, which any player can play. */
function wav(size) {
  const bytes = Buffer.alloc(size);
  const data = size - 44;
  bytes.write('RIFF', 0);
  bytes.writeUInt32LE(size - 8, 4);
  bytes.write('WAVEfmt ', 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20); // PCM
  bytes.writeUInt16LE(1, 22); // mono
  bytes.writeUInt32LE(8000, 24);
  bytes.writeUInt32LE(16000, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36);
  bytes.writeUInt32LE(data, 40);
  return bytes;
}

/**
 * The Settings page with the real bridge and a stand-in native side. `answers` overrides
 * commands: a function of the arguments whose value is the answer, or which throws a text
 * that becomes the command's error.
 */
async function openSettings({
  settings = {}, config = {}, query = '', colorScheme = 'light', startup = 'off', notifications = true,
  playing = false, answers = {}, viewport = { width: 860, height: 660 },
} = {}) {
  const browser = await browserReady;
  const server = await serverReady;
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1, timezoneId: 'Africa/Cairo', colorScheme });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  const stand = {
    config: { ...CONFIG, ...config }, settings: { ...SETTINGS, ...settings }, calls: [], playing, startup, notifications, loads: 0,
  };
  const emit = (name, payload) => page.evaluate(([n, p]) => globalThis.__lumeiraEmit(n, p), [name, payload]);
  await page.route('**/ipc/*', async (route) => {
    const request = route.request();
    const name = new URL(request.url()).pathname.split('/').pop();
    const raw = name === 'adhan_save_file';
    const args = raw ? { bytes: request.postDataBuffer()?.length ?? 0, fileName: request.headers()['x-file-name'] } : JSON.parse(request.postData() || '{}');
    stand.calls.push({ name, args });
    let answer = null;
    let changed = false;
    try {
      if (Object.hasOwn(answers, name)) {
        answer = await answers[name](args, stand);
      } else if (name === 'app_config') {
        answer = stand.config;
        stand.loads += 1;
      } else if (name === 'settings_get') answer = stand.settings;
      else if (name === 'adhan_playing') answer = stand.playing;
      else if (name === 'startup_get') answer = stand.startup;
      else if (name === 'startup_set') {
        if (stand.startup !== 'blockedByUser') stand.startup = args.on ? 'on' : 'off';
        answer = stand.startup;
      } else if (name === 'notifications_allowed') answer = stand.notifications;
      else if (name === 'adhan_save_file') {
        stand.settings = { ...stand.settings, adhan: 'file', adhanFileName: decodeURIComponent(args.fileName) };
        answer = stand.settings;
      } else if (name === 'settings_set') {
        const before = JSON.stringify(stand.settings);
        stand.settings = { ...stand.settings, ...args.patch };
        changed = JSON.stringify(stand.settings) !== before;
        answer = stand.settings;
      }
    } catch (error) {
      await route.fulfill({ status: 500, contentType: 'text/plain', body: String(error) });
      return;
    }
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify(answer) });
    if (changed) await emit('lumeira://settings', stand.settings).catch(() => {}); // a reload may cut it short
  });
  await page.route('**/desktop/settings.html*', async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': CSP } });
  });
  await page.goto(`${server.url}desktop/settings.html${query}`);
  await page.waitForSelector('#page-title');
  const named = (name) => stand.calls.filter((c) => c.name === name).map((c) => c.args);
  const value = (selector) => page.$eval(selector, (e) => e.value);
  return {
    page, context, errors, stand, emit, named, value,
    focus: () => page.evaluate(() => document.activeElement?.id ?? null),
    title: () => page.textContent('#page-title'),
    options: (selector) => page.$$eval(`${selector} option`, (os) => os.map((o) => [o.value, o.textContent])),
    text: (selector) => page.$eval(selector, (e) => (e.closest('[hidden]') ? null : e.textContent)).catch(() => null),
    checked: (selector) => page.$eval(selector, (e) => [e.getAttribute('aria-checked'), e.disabled]),
    show: async (pageName) => {
      await page.click(`#nav-${pageName}`);
      await page.waitForSelector(`#nav-${pageName}[aria-current="page"]`);
    },
    close: () => context.close(),
  };
}

test('the four pages in English and Arabic, light and dark: texts, direction and screenshots', async () => {
  for (const language of ['en', 'ar']) {
    for (const colorScheme of ['light', 'dark']) {
      const s = await openSettings({ config: { language }, colorScheme, startup: 'blockedByUser', notifications: false });
      assert.equal(await s.page.evaluate(() => document.documentElement.dir), language === 'ar' ? 'rtl' : 'ltr');
      assert.equal(await s.page.title(), language === 'ar' ? 'إعدادات لوميرا' : 'Lumeira Settings');
      for (const name of ['general', 'sky', 'prayer', 'about']) {
        if (name !== 'general') await s.show(name);
        await s.page.evaluate(() => document.fonts.ready);
        await s.page.screenshot({ path: `${ARTIFACTS}settings-${name}-${language}-${colorScheme}.png` });
      }
      const titles = await s.page.$$eval('#nav button', (bs) => bs.map((b) => b.textContent));
      assert.deepEqual(titles, language === 'ar' ? ['عام', 'السماء', 'المواقيت', 'حول'] : ['General', 'Sky', 'Prayer times', 'About']);
      assert.equal(await s.text('#version'), language === 'ar' ? 'الإصدار ٠.١.٠ (x64)' : 'Version 0.1.0 (x64)');
      // The city search open, with results.
      await s.show('general');
      await s.page.click('#change-city');
      await s.page.keyboard.type(language === 'ar' ? 'الق' : 'Lon');
      await s.page.evaluate(() => document.fonts.ready);
      await s.page.screenshot({ path: `${ARTIFACTS}settings-search-${language}-${colorScheme}.png` });
      assert.deepEqual(s.errors, []);
      await s.close();
    }
  }
});

test('the side list: a ?page= address opens there, Ctrl+Tab and Ctrl+Shift+Tab wrap with the focus on the side button', async () => {
  const s = await openSettings({ query: '?page=prayer' });
  assert.equal(await s.title(), 'Prayer times');
  const moves = [];
  for (const keys of ['Control+Tab', 'Control+Tab', 'Control+Tab', 'Control+Shift+Tab', 'Control+Shift+Tab']) {
    await s.page.keyboard.press(keys);
    moves.push([await s.title(), await s.focus()]);
  }
  assert.deepEqual(moves, [
    ['About', 'nav-about'], ['General', 'nav-general'], ['Sky', 'nav-sky'], ['General', 'nav-general'], ['About', 'nav-about'],
  ]);
  await s.close();
  const unknown = await openSettings({ query: '?page=Prayer' });
  assert.equal(await unknown.title(), 'General');
  await unknown.close();
});

test('marks: prayer times off and on save the marks in the same patch; a marks value that is no choice shows without saving', async () => {
  const s = await openSettings({ query: '?page=prayer' });
  await s.page.click('#show-prayer-times');
  await until(async () => (await s.checked('#show-prayer-times'))[0] === 'false', 'the switch off');
  assert.deepEqual(s.named('settings_set').at(-1), { patch: { showPrayerTimes: false, markers: 'sunriseAndSunset' } });
  assert.equal(await s.page.$('#method'), null, 'the method is not offered with prayer times off');
  assert.match(await s.text('#off-note'), /^Lumeira shows the sun's path/);
  await s.page.click('#show-prayer-times');
  await until(async () => (await s.checked('#show-prayer-times'))[0] === 'true', 'the switch on');
  assert.deepEqual(s.named('settings_set').at(-1), { patch: { showPrayerTimes: true, markers: 'prayerTimes' } });
  await s.close();

  const off = await openSettings({ query: '?page=sky', settings: { showPrayerTimes: false, markers: 'prayerTimes' } });
  assert.deepEqual(await off.options('#markers'), [
    ['sunriseAndSunset', 'Sunrise, noon and sunset'], ['goldenHour', 'Golden hour'], ['skyOnly', 'No marks'],
  ]);
  assert.equal(await off.value('#markers'), 'sunriseAndSunset');
  assert.equal(await off.text('#shows-all-times-secondary'), 'When off, only the next one shows its time');
  assert.deepEqual(off.named('settings_set'), []);
  await off.page.selectOption('#markers', 'goldenHour');
  await until(() => off.named('settings_set').length === 1, 'the save');
  assert.deepEqual(off.named('settings_set')[0], { patch: { markers: 'goldenHour' } });
  await off.close();
});

test('the scene select: plain scenes, five landmark groups, and the automatic note naming the city\'s landmark', async () => {
  const s = await openSettings({ query: '?page=sky', settings: { cityId: LONDON } });
  const groups = await s.page.$$eval('#scene optgroup', (gs) => gs.map((g) => [g.label, g.children.length]));
  assert.deepEqual(groups, [['Egypt', 7], ['Arab world', 3], ['Asia', 4], ['Europe', 4], ['Americas and Oceania', 3]]);
  assert.deepEqual((await s.options('#scene')).slice(0, 4).map((o) => o[1]), ['Automatic', 'Desert', 'Sea', 'Old city']);
  assert.equal(await s.text('#scene-secondary'), 'Follows your city: London');
  await s.page.selectOption('#scene', 'paris');
  await until(async () => (await s.text('#scene-secondary')) === null, 'the note gone for a chosen scene');
  assert.deepEqual(s.named('settings_set').at(-1), { patch: { scene: 'paris' } });
  await s.close();
});

test('calculation: the automatic method names the country\'s method whatever is saved; Hijri labels in both languages', async () => {
  const cases = [
    [CAIRO, 'automatic', 'Automatic (Egyptian General Authority of Survey)'],
    [MAKKAH, 'egyptian', 'Automatic (Umm al-Qura, Makkah)'],
  ];
  for (const [cityId, method, label] of cases) {
    const s = await openSettings({ query: '?page=prayer', settings: { cityId, method } });
    const options = await s.options('#method');
    assert.equal(options[0][1], label);
    assert.equal(options.length, 15);
    assert.equal(await s.value('#method'), method);
    await s.close();
  }
  for (const [language, labels] of [
    ['en', ['\u22122', '\u22121', 'None', '+1', '+2']],
    ['ar', ['\u2212٢', '\u2212١', 'بلا تعديل', '+١', '+٢']],
  ]) {
    const s = await openSettings({ query: '?page=prayer', config: { language } });
    assert.deepEqual(await s.options('#hijri'), labels.map((label, i) => [String(i - 2), label]));
    await s.page.selectOption('#hijri', '-1');
    await until(() => s.named('settings_set').length === 1, 'the save');
    assert.deepEqual(s.named('settings_set')[0], { patch: { hijriAdjustmentDays: -1 } });
    await s.close();
  }
});

test('the city search: one letter finds names that begin with it, Down and Enter choose, Lond + Enter saves London', async () => {
  const s = await openSettings();
  assert.equal(await s.text('#city-secondary'), 'Cairo, Egypt');
  await s.page.click('#change-city');
  assert.equal(await s.focus(), 'city-search');
  await s.page.keyboard.type('q');
  const results = await s.page.$$eval('#results button', (bs) => bs.map((b) => b.textContent));
  assert.ok(results.length > 0 && results.length <= 8);
  // A city found by another of its names shows its main one: Santiago de Querétaro is
  // Querétaro too.
  assert.ok(results.every((r) => /(^|\s)q/i.test(r)), `every result has a name beginning with q: ${results}`);
  await s.page.keyboard.press('Backspace');
  await s.page.keyboard.type('zzqx');
  assert.equal(await s.text('#results .empty'), 'No city with that name');
  await s.page.fill('#city-search', '');
  await s.page.keyboard.type('Lond');
  assert.equal(await s.focus(), 'city-search', 'the focus stays in the field while typing');
  assert.equal(await s.page.$eval('#city-search', (e) => [e.value, e.selectionStart]).then((v) => v.join()), 'Lond,4');
  await s.page.keyboard.press('ArrowDown');
  assert.equal(await s.focus(), 'result-0');
  await s.page.keyboard.press('ArrowUp');
  assert.equal(await s.focus(), 'city-search');
  await s.page.keyboard.press('Enter');
  await until(async () => (await s.text('#city-secondary')) === 'London, United Kingdom', 'London shown');
  assert.deepEqual(s.named('settings_set').at(-1), { patch: { cityId: LONDON } });
  assert.equal(await s.page.$('#city-search'), null, 'the search closed');
  assert.equal(await s.focus(), 'change-city');
  await s.close();
});

test('use my current location: the nearest city, a refusal with its link, any other failure, an impossible position', async () => {
  const cases = [
    [() => ({ latitude: 51.5, longitude: -0.12 }), null, LONDON],
    [() => { throw 'denied'; }, "Lumeira isn't allowed to use your location. Open System Settings…", null],
    [() => { throw 'GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable'; },
      "Couldn't find your location. Choose a city from the list.", null],
    [() => ({ latitude: 200, longitude: 10 }), "Couldn't find your location. Choose a city from the list.", null],
  ];
  for (const [locate, message, cityId] of cases) {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const s = await openSettings({ answers: { locate: async () => { await held; return locate(); } } });
    await s.page.click('#change-city');
    await s.page.click('#use-location');
    await until(async () => (await s.text('#location-note')) === 'Finding your location…', 'the waiting note');
    release();
    if (cityId) {
      await until(() => s.named('settings_set').length === 1, 'the city saved');
      assert.deepEqual(s.named('settings_set')[0], { patch: { cityId } });
      await until(async () => (await s.page.$('#location-note')) === null, 'the note gone');
    } else {
      await until(async () => (await s.text('#location-note')) === message, message);
      assert.deepEqual(s.named('settings_set'), []);
      const link = await s.page.$('#location-note-link');
      assert.equal(link !== null, message.includes('allowed'), 'only a refusal links to the system settings');
      if (link) {
        assert.equal(await s.page.$eval('#location-note', (e) => e.className), 'note warning');
        await link.click();
        await until(() => s.named('open_windows_settings').length === 1, 'the link');
        assert.deepEqual(s.named('open_windows_settings')[0], { page: 'location' });
      }
    }
    await s.close();
  }
});

test('start at log-in: each state on the switch and its notes; a failing set leaves it; focus re-reads the system', async () => {
  const cases = [
    ['on', ['true', false], null, null],
    ['off', ['false', false], null, null],
    ['blockedByUser', ['false', false], null, 'Turned off in System Settings, Startup Applications. '],
    ['blockedByPolicy', ['false', true], null, null],
    [null, ['false', true], "Notifications and opening at sign-in aren't available on this desktop.", null],
  ];
  // One window, as the user comes back to it after each change in the system's settings.
  const s = await openSettings({ startup: 'on' });
  for (const [startup, switchState, secondary, blockedNote] of cases) {
    s.stand.startup = startup;
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await until(async () => (await s.checked('#startup')).join() === switchState.join(), `state ${startup}`);
    assert.equal(await s.text('#startup-secondary'), secondary);
    assert.equal((await s.text('#startup-note'))?.replace('Open Settings…', '') ?? null, blockedNote);
  }

  s.stand.startup = 'off';
  await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await until(async () => (await s.checked('#startup'))[0] === 'false', 'off again');
  await s.page.click('#startup');
  await until(async () => (await s.checked('#startup'))[0] === 'true', 'turned on');
  assert.deepEqual(s.named('startup_set'), [{ on: true }]);
  s.stand.startup = 'blockedByUser';
  await s.page.click('#startup');
  await until(async () => (await s.text('#startup-note')) !== null, 'the blocked note after the set');
  await s.page.click('#startup-note-link');
  await until(() => s.named('open_windows_settings').length === 1, 'the startup link');
  assert.deepEqual(s.named('open_windows_settings')[0], { page: 'startup' });
  await s.close();

  const failing = await openSettings({ startup: 'off', answers: { startup_set: () => { throw 'no'; } } });
  await failing.page.click('#startup');
  await until(() => failing.named('startup_set').length === 1, 'the call');
  assert.deepEqual(await failing.checked('#startup'), ['false', false]);
  await failing.close();

  // Notifications allowed in the system while the window was away: the warning goes.
  const away = await openSettings({ query: '?page=prayer', notifications: false });
  assert.match(await away.text('#notifications-note'), /^Notifications are off in System Settings\. Open Settings…$/);
  away.stand.notifications = true;
  const reads = away.named('notifications_allowed').length;
  await away.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await until(async () => (await away.page.$('#notifications-note')) === null, 'the warning gone');
  assert.equal(away.named('notifications_allowed').length, reads + 1);
  assert.equal(away.named('startup_get').length, 2);
  await away.close();

  const unknown = await openSettings({ query: '?page=prayer', notifications: null });
  assert.equal(await unknown.text('#notifications-note'), "Notifications and opening at sign-in aren't available on this desktop.");
  assert.deepEqual(await unknown.checked('#notifications-on'), ['true', true]);
  await unknown.close();
});

test('the play button follows lumeira://adhan, and is disabled with the adhan off', async () => {
  const s = await openSettings({ query: '?page=prayer', answers: { adhan_play: (_, stand) => { stand.play = true; return null; } } });
  const button = () => s.page.$eval('#play', (b) => [b.getAttribute('aria-label'), b.disabled]);
  assert.deepEqual(await button(), ['Play the chosen adhan', false]);
  await s.page.click('#play');
  await until(() => s.named('adhan_play').length === 1, 'adhan_play');
  await s.emit('lumeira://adhan', true);
  assert.deepEqual(await button(), ['Stop adhan', false]);
  await s.page.click('#play');
  await until(() => s.named('adhan_stop').length === 1, 'adhan_stop');
  await s.emit('lumeira://adhan', false);
  assert.deepEqual(await button(), ['Play the chosen adhan', false]);
  await s.page.selectOption('#adhan', 'off');
  await until(async () => (await button())[1] === true, 'disabled with the adhan off');
  assert.deepEqual(s.named('settings_set').at(-1), { patch: { adhan: 'off' } });
  await s.close();
});

test('choosing a sound file: the size limit, WMA untested, an unplayable file, a refusal, and a cancelled picker', async () => {
  // Files go through the disk: a large one handed over as bytes would crawl through the
  // browser's debugging protocol.
  const folder = mkdtempSync(join(tmpdir(), 'lumeira-sound-'));
  after(() => rmSync(folder, { recursive: true, force: true }));
  const choose = async (s, file) => {
    const [chooser] = await Promise.all([s.page.waitForEvent('filechooser'), s.page.selectOption('#adhan', 'choose')]);
    assert.equal(await s.value('#adhan'), s.stand.settings.adhan, 'the select goes back to the saved adhan');
    if (file) {
      const path = join(folder, file.name);
      writeFileSync(path, file.buffer);
      await chooser.setFiles(path);
    }
    return chooser;
  };
  const tooLarge = "This file is too large. Choose a sound file under 30 MB.";
  const unplayable = "This file can't be played. Choose another sound file.";

  let s = await openSettings({ query: '?page=prayer' });
  await choose(s, { name: 'big.wav', mimeType: 'audio/wav', buffer: wav(31_457_281) });
  await until(async () => (await s.text('#adhan-note')) === tooLarge, 'too large');
  assert.equal(s.named('adhan_save_file').length, 0);
  assert.equal(await s.page.$eval('#adhan-note', (e) => e.getAttribute('role')), 'alert');
  await choose(s, { name: 'أذان الفجر.wav', mimeType: 'audio/wav', buffer: wav(31_457_280) });
  await until(() => s.named('adhan_save_file').length === 1, 'the largest file sent', 90_000);
  assert.deepEqual(s.named('adhan_save_file')[0], { bytes: 31_457_280, fileName: encodeURIComponent('أذان الفجر.wav') });
  await until(async () => (await s.value('#adhan')) === 'file', 'the own file chosen');
  assert.equal((await s.options('#adhan'))[1][1], 'Your file: أذان الفجر.wav');
  assert.equal(await s.page.$('#adhan-note'), null);
  assert.equal(await s.focus(), 'adhan');
  await s.close();

  s = await openSettings({ query: '?page=prayer' });
  await choose(s, { name: 'PRAYER.WMA', mimeType: 'audio/x-ms-wma', buffer: Buffer.from('not really wma') });
  await until(() => s.named('adhan_save_file').length === 1, 'WMA sent without a test');
  await choose(s, { name: 'noise.mp3', mimeType: 'audio/mpeg', buffer: Buffer.from('these bytes are no sound at all') });
  await until(async () => (await s.text('#adhan-note')) === unplayable, 'unplayable');
  assert.equal(s.named('adhan_save_file').length, 1);
  // A cancelled picker saves nothing and leaves the select on the saved adhan.
  const saves = s.named('settings_set').length;
  await choose(s, null);
  await s.page.waitForTimeout(200);
  assert.equal(s.named('settings_set').length, saves);
  assert.equal(s.named('adhan_save_file').length, 1);
  await s.close();

  s = await openSettings({ query: '?page=prayer', answers: { adhan_save_file: () => { throw 'the file is not a sound'; } } });
  await choose(s, { name: 'short.wav', mimeType: 'audio/wav', buffer: wav(4044) });
  await until(async () => (await s.text('#adhan-note')) === unplayable, 'refused by the native side');
  assert.equal(await s.value('#adhan'), 'madinah');
  await s.close();
});

test('the focus stays where it was across a redraw, and a language change reloads the page', async () => {
  const s = await openSettings({ query: '?page=sky' });
  await s.page.focus('#scene');
  await s.emit('lumeira://settings', { ...s.stand.settings, showsAllTimes: false });
  await until(async () => (await s.checked('#shows-all-times'))[0] === 'false', 'the redraw');
  assert.equal(await s.focus(), 'scene');
  assert.equal(s.stand.loads, 1);
  await s.show('general');
  await s.page.selectOption('#language', 'ar');
  await until(() => s.stand.loads === 2, 'the reload');
  s.stand.config = { ...s.stand.config, language: 'ar' };
  await s.page.reload();
  await s.page.waitForSelector('#page-title');
  assert.equal(await s.page.evaluate(() => document.documentElement.dir), 'rtl');
  await s.close();
});

test('About: the version, feedback and the credits; the links open their windows', async () => {
  const s = await openSettings({ query: '?page=about', config: { arch: 'aarch64', version: '1.2.3' } });
  assert.equal(await s.text('#version'), 'Version 1.2.3 (Arm64)');
  const credits = await s.page.$$eval('#credits .group-row', (rows) => rows.map((r) => r.querySelector('.row-title').textContent));
  assert.equal(credits.length, 8);
  assert.equal(credits[4], 'Adhan: the default recording');
  assert.ok(await s.page.$eval('.about-head img', (img) => img.complete && img.naturalWidth > 0), 'the icon loads');
  await s.page.click('#feedback');
  await s.show('prayer');
  await s.page.click('#report');
  await until(() => s.named('open_window').length === 2, 'both windows asked for');
  assert.deepEqual(s.named('open_window'), [{ kind: 'feedback' }, { kind: 'report' }]);
  await s.close();
});
