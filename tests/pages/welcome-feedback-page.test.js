// The welcome window and the feedback form in Chromium with a stand-in native side and a
// stand-in usage module (which has its own tests): what each shows in English and Arabic
// (screenshots under artifacts/), the welcome's keyboard path and what Continue saves and
// calls in which order, and what the form sends in each mode.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { serve, launch } from '../../tools/browser.mjs';

const ARTIFACTS = fileURLToPath(new URL('../../artifacts/', import.meta.url));
mkdirSync(ARTIFACTS, { recursive: true });

const CONFIG = { language: 'en', version: '0.1.0', windowsBuild: null, arch: 'x86_64', packaged: false, direct: true };
const SETTINGS = {
  onboarded: false, language: 'system', cityId: null, showPrayerTimes: true, scene: 'automatic',
  markers: 'prayerTimes', showsAllTimes: true, method: 'automatic', asrSchool: 'standard',
  hijriAdjustmentDays: 0, notificationsOn: true, adhan: 'madinah', adhanFileName: null, muteUntilMs: null,
  showsWallpaper: true, pauseOnBattery: false, shareUsage: true, installId: '0123456789abcdef0123456789abcdef',
  lastSnapshotDay: '', reported: null, menuOpens: 0,
};
const CSP = "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data: blob:; "
  + "media-src 'self' blob:; connect-src 'self'";
const CAIRO = 360630;
const LONDON = 2643743;
const TROMSO = 3133880;

// The usage module's senders, recording what the page hands them; each answers as told.
const STAND_IN_USAGE = `
const calls = (globalThis.__usage = []);
const answer = (name) => (globalThis.__usageAnswers ?? {})[name] ?? true;
const plain = (value) => JSON.parse(JSON.stringify(value, (k, v) => (v instanceof Set ? [...v] : v)));
export async function sendOnboardingFinished(facts, settings, city) { calls.push(['onboarding', plain({ settings, city: city.id })]); return answer('onboarding'); }
export async function sendFeedback(facts, settings, message) { calls.push(['feedback', plain(message)]); return answer('feedback'); }
export async function sendTimeReport(facts, settings, report) { calls.push(['report', plain({ ...report, city: report.city?.id })]); return answer('report'); }
`;

const serverReady = serve();
const browserReady = launch();
after(async () => {
  await (await browserReady).close();
  await (await serverReady).close();
});

async function until(condition, what, ms = 10_000) {
  for (const end = Date.now() + ms; Date.now() < end;) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** A page with the real bridge, a stand-in native side and the stand-in usage module. */
async function openPage(path, { settings = {}, config = {}, answers = {}, usage = {}, viewport, moment } = {}) {
  const browser = await browserReady;
  const server = await serverReady;
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1, timezoneId: 'Africa/Cairo' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  const stand = { settings: { ...SETTINGS, ...settings }, calls: [] };
  await page.route('**/ipc/*', async (route) => {
    const name = new URL(route.request().url()).pathname.split('/').pop();
    const args = JSON.parse(route.request().postData() || '{}');
    stand.calls.push({ name, args });
    try {
      let answer = null;
      if (Object.hasOwn(answers, name)) answer = await answers[name](args, stand);
      else if (name === 'app_config') answer = { ...CONFIG, ...config };
      else if (name === 'settings_get') answer = stand.settings;
      else if (name === 'settings_set') answer = stand.settings = { ...stand.settings, ...args.patch };
      await route.fulfill({ contentType: 'application/json', body: JSON.stringify(answer) });
    } catch (error) {
      await route.fulfill({ status: 500, contentType: 'text/plain', body: String(error) });
    }
  });
  await page.route('**/desktop/usage.js', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: STAND_IN_USAGE }));
  await page.route(/\/desktop\/(onboarding|feedback)\.html/, async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': CSP } });
  });
  if (moment) {
    await page.clock.install({ time: moment - 60_000 });
    await page.clock.pauseAt(moment);
  }
  await page.addInitScript((a) => { globalThis.__usageAnswers = a; }, usage);
  await page.goto(`${server.url}desktop/${path}`);
  await page.waitForSelector(path.startsWith('onboarding') ? '#welcome:not([hidden])' : '#form:not([hidden])');
  const named = (name) => stand.calls.filter((c) => c.name === name).map((c) => c.args);
  return {
    page, context, errors, stand, named,
    order: () => stand.calls.map((c) => c.name).filter((n) => !['app_config', 'settings_get', 'log_line'].includes(n)),
    usage: () => page.evaluate(() => globalThis.__usage),
    focus: () => page.evaluate(() => document.activeElement?.id ?? null),
    text: (selector) => page.textContent(selector),
    close: () => context.close(),
  };
}

test('the welcome window in English and Arabic: the suggested city, its why line, the choices; screenshots', async () => {
  for (const language of ['en', 'ar']) {
    const w = await openPage('onboarding.html', { config: { language }, viewport: { width: 720, height: 720 } });
    assert.equal(await w.page.title(), language === 'ar' ? 'لوميرا' : 'Lumeira');
    assert.equal(await w.page.evaluate(() => document.documentElement.dir), language === 'ar' ? 'rtl' : 'ltr');
    assert.equal(await w.text('#chosen-city'), language === 'ar' ? 'القاهرة، مصر' : 'Cairo, Egypt');
    assert.equal(await w.text('#why'), language === 'ar' ? 'مقترحة من المنطقة الزمنية لجهازك' : "Suggested from your computer's time zone");
    assert.equal(await w.focus(), 'city-search');
    assert.equal(await w.page.$eval('input[name="show"]:checked', (e) => e.value), 'prayer');
    await w.page.evaluate(() => document.fonts.ready);
    await w.page.screenshot({ path: `${ARTIFACTS}welcome-${language}.png` });
    await w.page.keyboard.type(language === 'ar' ? 'لند' : 'Lond');
    await w.page.screenshot({ path: `${ARTIFACTS}welcome-search-${language}.png` });
    assert.deepEqual(w.errors, []);
    await w.close();
  }
});

test('the welcome by keyboard alone: type, Enter, Enter saves one patch, then start at log-in, the usage event, finish', async () => {
  const w = await openPage('onboarding.html');
  await w.page.keyboard.type('Lond');
  await w.page.keyboard.press('ArrowDown');
  assert.equal(await w.focus(), 'result-0');
  await w.page.keyboard.press('ArrowUp');
  assert.equal(await w.focus(), 'city-search');
  await w.page.keyboard.press('Enter');
  assert.equal(await w.text('#chosen-city'), 'London, United Kingdom');
  assert.equal(await w.text('#why'), '');
  assert.equal(await w.page.$eval('#city-search', (e) => e.value), '');
  assert.equal(await w.page.$eval('#results', (e) => e.hidden), true);
  assert.equal(await w.focus(), 'continue');
  assert.deepEqual(w.named('settings_set'), [], 'nothing is saved before Continue');
  await w.page.keyboard.press('Enter');
  await until(() => w.named('finish_welcome').length === 1, 'finish_welcome');
  assert.deepEqual(w.order(), ['settings_set', 'startup_set', 'finish_welcome']);
  assert.deepEqual(w.named('settings_set')[0], {
    patch: { cityId: LONDON, showPrayerTimes: true, markers: 'prayerTimes', shareUsage: true, onboarded: true },
  });
  assert.deepEqual(w.named('startup_set')[0], { on: true });
  const usage = await w.usage();
  assert.equal(usage.length, 1);
  assert.equal(usage[0][0], 'onboarding');
  assert.equal(usage[0][1].city, LONDON);
  assert.equal(usage[0][1].settings.onboarded, true, 'the event gets the saved record');
  assert.equal(await w.page.$eval('#continue', (b) => b.disabled), true);
  await w.close();
});

test('the welcome\'s other answers: sky only, nothing shared, no log-in start, a failing start-up call, a kept "no"', async () => {
  const w = await openPage('onboarding.html', {
    settings: { cityId: CAIRO, shareUsage: false }, answers: { startup_set: () => { throw 'no autostart here'; } },
  });
  assert.equal(await w.text('#why'), '', 'a saved city is no suggestion');
  assert.equal(await w.page.$eval('#share', (e) => e.checked), false, 'an earlier no is kept');
  await w.page.check('input[value="sky"]');
  await w.page.uncheck('#startup');
  await w.page.click('#continue');
  await until(() => w.named('finish_welcome').length === 1, 'finish_welcome despite the failing call');
  assert.deepEqual(w.named('settings_set')[0].patch, {
    cityId: CAIRO, showPrayerTimes: false, markers: 'sunriseAndSunset', shareUsage: false, onboarded: true,
  });
  assert.deepEqual(w.named('startup_set')[0], { on: false });
  await w.close();

  // A save that fails keeps the page as it was, Continue usable again, and finishes nothing.
  const failing = await openPage('onboarding.html', { answers: { settings_set: () => { throw 'disk full'; } } });
  await failing.page.click('#continue');
  await until(() => failing.named('settings_set').length === 1, 'the save');
  await until(async () => !(await failing.page.$eval('#continue', (b) => b.disabled)), 'Continue again');
  assert.deepEqual(failing.order(), ['settings_set']);
  await failing.close();
});

test('the welcome\'s location: the nearest city, a refusal, any other failure, keeping the city', async () => {
  const cases = [
    [() => ({ latitude: 51.5, longitude: -0.12 }), 'London, United Kingdom', ''],
    [() => { throw 'denied'; }, 'Cairo, Egypt', "Lumeira isn't allowed to use your location. Open System Settings…"],
    [() => ({ latitude: 200, longitude: 0 }), 'Cairo, Egypt', "Couldn't find your location. Choose a city from the list."],
  ];
  for (const [locate, city, status] of cases) {
    const w = await openPage('onboarding.html', { answers: { locate } });
    await w.page.click('#use-location');
    await until(async () => (await w.text('#location-status')) === status && (await w.text('#chosen-city')) === city, `${city} ${status}`);
    assert.equal(await w.page.$('#location-status button'), null, 'the message has no link here');
    await w.close();
  }
});

test('feedback and the time report in English and Arabic: titles, labels, the times shown; screenshots', async () => {
  const at = Date.parse('2025-03-12T13:39Z');
  const cases = [
    ['feedback.html', 'en', 'Send feedback', 'What would you like to tell us?'],
    ['feedback.html', 'ar', 'إرسال ملاحظات', 'ما الذي تودّ إخبارنا به؟'],
    ['feedback.html?report', 'en', 'Is a time wrong? Report it', 'What are the right times, and from which timetable?'],
    ['feedback.html?report', 'ar', 'هل أحد الأوقات غير صحيح؟ أبلغ عنه', 'ما الأوقات الصحيحة، ومن أي تقويم؟'],
  ];
  for (const [path, language, title, label] of cases) {
    const f = await openPage(path, {
      config: { language }, settings: { cityId: CAIRO, showPrayerTimes: false, asrSchool: 'hanafi' }, moment: at,
      viewport: { width: 520, height: path.includes('report') ? 720 : 600 },
    });
    assert.equal(await f.page.title(), title);
    assert.equal(await f.text('#heading'), title);
    assert.equal(await f.text('#message-label'), label);
    assert.equal(await f.focus(), 'message');
    assert.equal(await f.page.$eval('#send', (b) => b.disabled), true);
    if (path.includes('report')) {
      // All six times, whether or not the sky shows prayer times.
      const cells = await f.page.$$eval('#times div', (ds) => ds.map((d) => [d.children[0].textContent, d.children[1].textContent]));
      assert.deepEqual(cells, language === 'ar'
        ? [['الفجر', '٤:٤٢'], ['الشروق', '٦:٠٨'], ['الظهر', '١٢:٠٥'], ['العصر', '٤:٢١'], ['المغرب', '٦:٠١'], ['العشاء', '٧:١٩']]
        : [['Fajr', '4:42'], ['Sunrise', '6:08'], ['Dhuhr', '12:05'], ['Asr', '4:21'], ['Maghrib', '6:01'], ['Isha', '7:19']]);
      assert.equal(await f.text('#shown-line'), language === 'ar'
        ? 'القاهرة، مصر، الهيئة المصرية العامة للمساحة، العصر: الحنفي'
        : 'Cairo, Egypt · Egyptian General Authority of Survey · Asr: Hanafi');
    } else {
      assert.equal(await f.page.$eval('#shown', (e) => e.hidden), true);
    }
    await f.page.evaluate(() => document.fonts.ready);
    await f.page.screenshot({ path: `${ARTIFACTS}${path.includes('report') ? 'report' : 'feedback'}-${language}.png` });
    assert.deepEqual(f.errors, []);
    await f.close();
  }
});

test('sending: only a message with words enables Send; what goes; sent and waiting; the form empties', async () => {
  const f = await openPage('feedback.html', { usage: { feedback: false } });
  await f.page.fill('#message', '  \n\n  ');
  assert.equal(await f.page.$eval('#send', (b) => b.disabled), true, 'white space never enables Send');
  await f.page.fill('#message', ' The moon is lovely \n');
  await f.page.fill('#email', '   ');
  await f.page.click('#send');
  await until(async () => (await f.text('#result')) !== '', 'the result');
  assert.deepEqual(await f.usage(), [['feedback', { text: ' The moon is lovely \n', email: '' }]]);
  assert.equal(await f.text('#result'), "Couldn't send right now. It will be sent when you're back online.");
  assert.equal(await f.page.$eval('#result', (e) => e.className), 'result failed');
  assert.deepEqual(await f.page.$eval('#form', (form) => [form.message.value, form.email.value]), ['', '']);
  assert.equal(await f.focus(), 'message');
  assert.equal(await f.page.$eval('#send', (b) => b.disabled), true);
  await f.close();

  // A polar night in Tromsø: the report carries the estimated times with their sign, and
  // the box shows them with "≈".
  const r = await openPage('feedback.html?report', { settings: { cityId: TROMSO }, moment: Date.parse('2025-12-15T10:00Z') });
  const cells = await r.page.$$eval('#times div', (ds) => ds.map((d) => d.children[1].textContent));
  assert.ok(cells.some((c) => c.startsWith('≈')), `an estimated time is marked: ${cells}`);
  await r.page.fill('#message', 'Fajr 6:10 at the mosque');
  await r.page.click('#send');
  await until(async () => (await r.text('#result')) === 'Thank you, your message was sent.', 'sent');
  const [[kind, report]] = await r.usage();
  assert.equal(kind, 'report');
  assert.equal(report.city, TROMSO);
  assert.equal(report.text, 'Fajr 6:10 at the mosque');
  assert.equal(report.prayer.method, 'muslimWorldLeague');
  assert.ok(report.times === null || Array.isArray(report.times.approximate));
  assert.equal(await r.page.$eval('#result', (e) => e.className), 'result');
  await r.close();
});
