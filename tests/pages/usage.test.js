// The usage reports over real HTTP, against a stand-in capture service on the loopback
// address: what each event carries with sharing on and off, the setting changes and the
// daily snapshot, the waiting queue, a service that fails, hangs or answers garbage, and
// that nothing private is ever sent. The pages' endpoints are those of a build configured
// with the stand-in's address and a test key.
import { test, after, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { fakeService, useEndpoints, memoryStorage, TEST_KEY } from './fixtures/service.mjs';

const service = await fakeService();
useEndpoints({ captureHost: service.origin, captureKey: TEST_KEY, site: service.origin });
const usage = await import('../../desktop/usage.js');
const {
  capture, sendSnapshot, sendOnboardingFinished, sendChanges, sendCrash, sendFeedback, sendTimeReport,
  sendWaiting, trackedSettings, sameTracked, sceneName, dayIn, WAITING_KEY, SEND_TIMEOUT_MS,
} = usage;
after(() => service.close());

const at = (iso) => Date.parse(iso);
const INSTALL_ID = '0123456789abcdef0123456789abcdef';
const FACTS = {
  language: 'en', version: '0.1.0', windowsBuild: null, arch: 'x86_64', packaged: false, direct: true,
  osVersion: 'Debian GNU/Linux 12 (bookworm)',
};
const SETTINGS = {
  shareUsage: true, installId: INSTALL_ID, scene: 'paris', showPrayerTimes: true, method: 'egyptian',
  adhan: 'file', adhanFileName: 'my adhan.mp3', lastSnapshotDay: '2025-03-11', menuOpens: 7,
  reported: { scene: 'landmark.paris', prayer_times: 'on', method: 'egyptian', adhan: 'own_file' },
};
const CAIRO = {
  id: 360630, name: 'Cairo', arabicName: 'القاهرة', countryCode: 'EG', timeZone: 'Africa/Cairo',
  location: { latitude: 30.06263, longitude: 31.24967 },
};
const TROMSO = {
  id: 3133895, name: 'Tromsø', arabicName: 'ترومسو', countryCode: 'NO', timeZone: 'Europe/Oslo',
  location: { latitude: 69.6489, longitude: 18.95508 },
};
const EVERY_EVENT = { platform: 'linux', $process_person_profile: false, $geoip_disable: true };

let storage;
beforeEach(() => {
  storage = memoryStorage();
  globalThis.localStorage = storage;
  service.requests.length = 0;
  service.answer = () => ({ status: 200, body: '{"status":"Ok"}' });
});

/** The events the service received, as sent. */
const received = () => service.requests.map((r) => JSON.parse(r.body));
const waiting = () => JSON.parse(storage.getItem(WAITING_KEY) ?? '[]');

/** Lets the loopback traffic and promise callbacks run, without any timer. */
async function until(condition, what) {
  for (let i = 0; i < 20_000; i++) {
    if (condition()) return;
    await new Promise((resolve) => setImmediate(resolve));
  }
  throw new Error(`timed out waiting for ${what}`);
}

test('scene names: landmarks get their prefix, sceneries stay as they are', () => {
  const cases = [
    ['paris', 'landmark.paris'], ['makkah', 'landmark.makkah'], ['sharmElSheikh', 'landmark.sharmElSheikh'],
    ['automatic', 'automatic'], ['desert', 'desert'], ['sea', 'sea'], ['oldCity', 'oldCity'],
  ];
  for (const [scene, name] of cases) assert.equal(sceneName(scene), name, scene);
});

test('tracked settings never carry a file name', () => {
  assert.deepEqual(
    trackedSettings({ scene: 'paris', showPrayerTimes: false, method: 'egyptian', adhan: 'file', adhanFileName: 'my adhan.mp3' }),
    { scene: 'landmark.paris', prayer_times: 'off', method: 'egyptian', adhan: 'own_file' },
  );
  assert.deepEqual(
    trackedSettings({ scene: 'automatic', showPrayerTimes: true, method: 'automatic', adhan: 'off' }),
    { scene: 'automatic', prayer_times: 'on', method: 'automatic', adhan: 'off' },
  );
});

test('a baseline is the same only with the same names and values', () => {
  const now = { scene: 'sea', prayer_times: 'on', method: 'automatic', adhan: 'madinah' };
  const cases = [
    [{ ...now }, true],
    [{ ...now, scene: 'desert' }, false],
    [{ ...now, extra: 'x' }, false],
    [{ scene: 'sea', prayer_times: 'on', method: 'automatic' }, false],
    [null, false],
    [[], false],
    ['sea', false],
  ];
  for (const [baseline, same] of cases) assert.equal(sameTracked(now, baseline), same, JSON.stringify(baseline));
});

test('the city day is the date in the city\'s own zone', () => {
  assert.equal(dayIn('Africa/Cairo', at('2025-03-12T21:59Z')), '2025-03-12');
  assert.equal(dayIn('Africa/Cairo', at('2025-03-12T22:00Z')), '2025-03-13');
  assert.equal(dayIn('Pacific/Kiritimati', at('2025-01-01T09:59Z')), '2025-01-01');
  assert.equal(dayIn('America/Adak', at('2025-01-01T09:59Z')), '2024-12-31');
});

test('one event is one text/plain POST of JSON, without cookie or referrer, the fixed properties last', async () => {
  const noted = [];
  const fetch = globalThis.fetch;
  globalThis.fetch = (url, init) => {
    noted.push({ url, init });
    return fetch(url, init);
  };
  try {
    assert.equal(await capture('feedback_sent', INSTALL_ID, { text: 'hi', platform: 'windows' }), true);
  } finally {
    globalThis.fetch = fetch;
  }
  const [request] = service.requests;
  assert.equal(request.method, 'POST');
  assert.equal(request.path, '/i/v0/e/');
  assert.equal(request.headers['content-type'], 'text/plain');
  assert.equal(request.headers.cookie, undefined);
  assert.equal(request.headers.referer, undefined);
  const body = JSON.parse(request.body);
  assert.deepEqual(Object.keys(body), ['api_key', 'event', 'distinct_id', 'properties']);
  assert.deepEqual(body, {
    api_key: TEST_KEY, event: 'feedback_sent', distinct_id: INSTALL_ID,
    properties: { text: 'hi', ...EVERY_EVENT },
  });
  assert.deepEqual(Object.keys(body.properties), ['text', 'platform', '$process_person_profile', '$geoip_disable']);
  const { init } = noted[0];
  assert.deepEqual([init.credentials, init.referrerPolicy, init.cache], ['omit', 'no-referrer', 'no-store']);
  assert.ok(init.signal instanceof AbortSignal);
});

test('the service\'s answer decides: a success is taken; a failure status, garbage, a closed port or a hang are not', async (t) => {
  const cases = [
    [{ status: 200, body: '{"status":"Ok"}' }, true],
    [{ status: 204 }, true],
    [{ status: 200, body: 'not json at all', type: 'text/plain' }, true],
    [{ status: 400, body: '{"type":"validation_error"}' }, false],
    [{ status: 500, body: 'oops' }, false],
    ['garbage', false],
  ];
  for (const [answer, taken] of cases) {
    service.answer = () => answer;
    assert.equal(await capture('daily_snapshot', INSTALL_ID, {}), taken, JSON.stringify(answer));
  }
  assert.equal(await capture('daily_snapshot', '', {}), false, 'no install identifier: nothing sent');
  assert.equal(service.requests.length, cases.length);

  // A service that never answers is given up on after the time-out.
  t.mock.timers.enable({ apis: ['setTimeout'] });
  service.answer = () => 'hang';
  let settled = null;
  const hung = capture('daily_snapshot', INSTALL_ID, {}).then((result) => { settled = result; });
  await until(() => service.requests.length === cases.length + 1, 'the hanging request');
  t.mock.timers.tick(SEND_TIMEOUT_MS - 1);
  await until(() => true, 'nothing');
  assert.equal(settled, null, 'still waiting just before the time-out');
  t.mock.timers.tick(1);
  await hung;
  assert.equal(settled, false);
});

test('every event carries what it should; use events only while sharing, user reports always', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: at('2025-03-12T12:00Z') });  // 14:00 in Cairo
  const common = {
    app_version: '0.1.0', city: 'Cairo', country: 'EG', scene: 'landmark.paris', prayer_times_shown: true,
    app_language: 'en', windows_build: null, arch: 'x86_64', distribution: 'direct',
  };
  const crash = { message: 'index out of range', location: 'src/app/app.cpp:42', app_version: '0.0.9' };
  const packagedArabic = { ...FACTS, language: 'ar', packaged: true, direct: false };
  const cases = [
    {
      send: (s) => sendSnapshot(FACTS, s, CAIRO), result: '2025-03-12', offResult: null,
      event: 'daily_snapshot', properties: { ...common, method: 'egyptian', menu_opens: 7 },
    },
    {
      send: (s) => sendSnapshot(FACTS, { ...s, method: 'automatic', menuOpens: undefined, scene: 'oldCity' }, CAIRO),
      result: '2025-03-12', offResult: null,
      event: 'daily_snapshot', properties: { ...common, scene: 'oldCity', method: 'automatic', menu_opens: 0 },
    },
    {
      send: (s) => sendOnboardingFinished(packagedArabic, { ...s, showPrayerTimes: false }, CAIRO), result: true, offResult: false,
      event: 'onboarding_finished',
      properties: { ...common, prayer_times_shown: false, app_language: 'ar', distribution: 'deb' },
    },
    {
      send: (s) => sendCrash(FACTS, s, crash), result: true, offResult: false,
      event: '$exception',
      properties: {
        app_version: '0.0.9', windows_build: null, arch: 'x86_64',
        $exception_list: [{
          type: 'panic', value: 'index out of range',
          mechanism: { handled: false, synthetic: false }, module: 'src/app/app.cpp:42',
        }],
      },
    },
    {
      send: (s) => sendFeedback(FACTS, s, { text: '  Lovely sky.\n', email: ' amal@example.org ' }), result: true, offResult: true,
      event: 'feedback_sent',
      properties: { text: 'Lovely sky.', app_version: '0.1.0', $os_version: 'Debian GNU/Linux 12 (bookworm)', email: 'amal@example.org' },
    },
    {
      send: (s) => sendFeedback({ ...FACTS, osVersion: null }, s, { text: 'x', email: '   ' }), result: true, offResult: true,
      event: 'feedback_sent', properties: { text: 'x', app_version: '0.1.0', $os_version: 'Linux' },
    },
  ];
  for (const c of cases) {
    for (const shareUsage of [true, false]) {
      service.requests.length = 0;
      const result = await c.send({ ...SETTINGS, shareUsage });
      const what = `${c.event}, sharing ${shareUsage ? 'on' : 'off'}`;
      assert.deepEqual(result, shareUsage ? c.result : c.offResult, what);
      const sentNow = shareUsage || c.offResult === true;
      assert.deepEqual(received(), sentNow ? [{
        api_key: TEST_KEY, event: c.event, distinct_id: INSTALL_ID, properties: { ...c.properties, ...EVERY_EVENT },
      }] : [], what);
    }
  }
  assert.equal(await sendCrash(FACTS, SETTINGS, null), false, 'no crash record: nothing');
});

test('a time report: 24-hour times in the city\'s zone, "≈" before an estimate, none on a day without times', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: at('2025-06-20T10:00Z') });
  const prayer = { method: 'muslimWorldLeague', asrSchool: 'hanafi', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: false };
  const oslo = { ...TROMSO, name: 'Oslo', id: 3143244, location: { latitude: 59.91, longitude: 10.75 } };
  // Summer time in Oslo: UTC+2.
  const times = {
    day: { year: 2025, month: 6, day: 20 },
    fajr: at('2025-06-20T00:42Z'), sunrise: at('2025-06-20T01:53Z'), dhuhr: at('2025-06-20T11:27Z'),
    asr: at('2025-06-20T17:03Z'), maghrib: at('2025-06-20T20:44Z'), isha: at('2025-06-20T21:58Z'),
    approximate: new Set(['fajr', 'isha']),
  };
  const shared = { prayer, text: ' Fajr 2:10 in the mosque\'s timetable ', email: '' };
  assert.equal(await sendTimeReport(FACTS, { ...SETTINGS, shareUsage: false }, { ...shared, city: oslo, times }), true);
  assert.equal(await sendTimeReport(FACTS, SETTINGS, { ...shared, city: TROMSO, times: null, email: 'r@example.org' }), true);
  const [report, polar] = received();
  assert.equal(report.event, 'prayer_time_report');
  assert.deepEqual(report.properties, {
    app_version: '0.1.0', city: 'Oslo', country: 'NO', date: '2025-06-20', time_zone: 'Europe/Oslo',
    method: 'muslimWorldLeague', asr_method: 'hanafi', right_times: 'Fajr 2:10 in the mosque\'s timetable',
    fajr: '≈02:42', sunrise: '03:53', dhuhr: '13:27', asr: '19:03', maghrib: '22:44', isha: '≈23:58',
    ...EVERY_EVENT,
  });
  // Midnight sun in Tromsø: no times, and none sent.
  assert.deepEqual(polar.properties, {
    app_version: '0.1.0', city: 'Tromsø', country: 'NO', date: '2025-06-20', time_zone: 'Europe/Oslo',
    method: 'muslimWorldLeague', asr_method: 'hanafi', right_times: 'Fajr 2:10 in the mosque\'s timetable',
    email: 'r@example.org', ...EVERY_EVENT,
  });
});

test('setting changes: one event per changed name, scene first; none without a baseline or while sharing is off', async () => {
  const baseline = { scene: 'automatic', prayer_times: 'on', method: 'automatic', adhan: 'madinah' };
  const saved = { ...SETTINGS, scene: 'automatic', method: 'automatic', adhan: 'madinah', reported: baseline };
  const cases = [
    ['scene and method in one save', { ...saved, method: 'egyptian', scene: 'paris' },
      [['scene', 'landmark.paris'], ['method', 'egyptian']]],
    ['every tracked setting', { ...saved, scene: 'sea', showPrayerTimes: false, method: 'karachi', adhan: 'file' },
      [['scene', 'sea'], ['prayer_times', 'off'], ['method', 'karachi'], ['adhan', 'own_file']]],
    ['nothing tracked changed', { ...saved, cityId: 1, adhanFileName: 'x.mp3' }, []],
    ['no baseline yet', { ...saved, scene: 'sea', reported: null }, []],
    ['sharing off', { ...saved, scene: 'sea', shareUsage: false }, []],
  ];
  for (const [what, record, expected] of cases) {
    service.requests.length = 0;
    assert.deepEqual(await sendChanges(record), trackedSettings(record), what);
    assert.deepEqual(received().map((e) => [e.event, e.properties.setting, e.properties.value]),
      expected.map(([name, value]) => ['setting_changed', name, value]), what);
  }
  // A change that does not go is not kept: the next event starts from the new baseline.
  service.answer = () => ({ status: 500 });
  await sendChanges({ ...saved, scene: 'desert' });
  assert.deepEqual(waiting(), []);
});

test('the snapshot goes once per city day: not again that day, again after the city\'s midnight', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: at('2025-03-12T21:30Z') });  // 23:30 in Cairo
  const settings = { ...SETTINGS, lastSnapshotDay: '2025-03-11' };
  assert.equal(await sendSnapshot(FACTS, settings, CAIRO), '2025-03-12');
  // Saved by the caller, and read back after a restart: nothing more that day.
  assert.equal(await sendSnapshot(FACTS, { ...settings, lastSnapshotDay: '2025-03-12' }, CAIRO), null);
  // In Tokyo it is already the 13th.
  assert.equal(await sendSnapshot(FACTS, { ...settings, lastSnapshotDay: '2025-03-12' }, { ...CAIRO, timeZone: 'Asia/Tokyo' }), '2025-03-13');
  t.mock.timers.tick(31 * 60_000);
  assert.equal(await sendSnapshot(FACTS, { ...settings, lastSnapshotDay: '2025-03-12' }, CAIRO), '2025-03-13');
  // One not taken yields no day, so it is tried again later.
  service.answer = () => ({ status: 503 });
  assert.equal(await sendSnapshot(FACTS, settings, CAIRO), null);
  assert.equal(received().length, 4);
});

test('user reports that do not go wait, the newest 20 kept, and go later in order', async () => {
  service.answer = () => ({ status: 500 });
  for (let i = 1; i <= 21; i++) {
    assert.equal(await sendFeedback(FACTS, SETTINGS, { text: `message ${i}` }), false);
  }
  const kept = waiting();
  assert.equal(kept.length, 20, 'the 21st pushed out the oldest');
  assert.deepEqual([kept[0].properties.text, kept[19].properties.text], ['message 2', 'message 21']);
  assert.deepEqual(Object.keys(kept[0]), ['event', 'installId', 'properties']);

  // The service takes every other one; a report added while they are on their way stays.
  service.requests.length = 0;
  let added = false;
  service.answer = (request) => {
    if (!added) {
      added = true;
      storage.setItem(WAITING_KEY, JSON.stringify([...waiting(), { event: 'feedback_sent', installId: INSTALL_ID, properties: { text: 'late' } }]));
    }
    return { status: JSON.parse(request.body).properties.text.split(' ')[1] % 2 ? 200 : 500 };
  };
  await sendWaiting();
  assert.deepEqual(received().map((e) => e.properties.text), kept.map((e) => e.properties.text));
  assert.deepEqual(waiting().map((e) => e.properties.text),
    ['message 2', 'message 4', 'message 6', 'message 8', 'message 10', 'message 12', 'message 14', 'message 16',
      'message 18', 'message 20', 'late']);

  service.answer = () => ({ status: 200 });
  await sendWaiting();
  assert.equal(storage.getItem(WAITING_KEY), null, 'an empty queue leaves no entry');
});

test('a failing, hanging or garbled service never loses a user report', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const modes = [{ status: 500 }, 'garbage', 'hang'];
  for (const mode of modes) {
    service.answer = () => mode;
    const sending = sendTimeReport(FACTS, SETTINGS, {
      city: CAIRO, prayer: { method: 'egyptian', asrSchool: 'standard' }, times: null, text: JSON.stringify(mode),
    });
    await until(() => service.requests.length === modes.indexOf(mode) + 1, 'the request');
    t.mock.timers.tick(SEND_TIMEOUT_MS);
    assert.equal(await sending, false, JSON.stringify(mode));
  }
  assert.deepEqual(waiting().map((e) => e.properties.right_times), modes.map((m) => JSON.stringify(m)));

  // Offline: nothing is tried. Back online: all go.
  service.requests.length = 0;
  service.answer = () => ({ status: 200 });
  Object.defineProperty(globalThis, 'navigator', { value: { onLine: false }, configurable: true });
  await sendWaiting();
  assert.equal(service.requests.length, 0);
  globalThis.navigator.onLine = true;
  await sendWaiting();
  assert.equal(service.requests.length, 3);
  assert.deepEqual(waiting(), []);
});

test('a queue that cannot be read counts as empty; storage that refuses loses the report quietly', async () => {
  service.answer = () => ({ status: 500 });
  for (const stored of ['{not json', '{"event":"x"}', '"text"', '[1, null, {"event":"feedback_sent"}]']) {
    storage.setItem(WAITING_KEY, stored);
    await sendWaiting();
    assert.equal(service.requests.length, 0, stored);
    await sendFeedback(FACTS, SETTINGS, { text: 'kept' });
    assert.deepEqual(waiting().map((e) => e.properties.text), ['kept'], stored);
    storage.clear();
    service.requests.length = 0;
  }
  storage.refuse = true;
  assert.equal(await sendFeedback(FACTS, SETTINGS, { text: 'lost' }), false);
  assert.equal(storage.getItem(WAITING_KEY), null);
});

test('nothing private is ever sent: no position, file name, search text, or person\'s or computer\'s name', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: at('2025-03-12T12:00Z') });
  const SECRETS = ['SECRET-FILE', 'SECRET-SEARCH', 'SECRET-USER', 'SECRET-HOST', '30.06', '31.24'];
  const facts = { ...FACTS, userName: 'SECRET-USER', hostName: 'SECRET-HOST', home: '/home/SECRET-USER' };
  const settings = {
    ...SETTINGS, adhan: 'file', adhanFileName: 'SECRET-FILE.mp3', citySearch: 'SECRET-SEARCH',
    latitude: 30.06263, longitude: 31.24967, lastSnapshotDay: '',
    reported: { scene: 'automatic', prayer_times: 'off', method: 'automatic', adhan: 'madinah' },
  };
  const city = { ...CAIRO, search: 'SECRET-SEARCH' };
  const times = { fajr: at('2025-03-12T02:42Z'), isha: at('2025-03-12T17:19Z'), approximate: new Set() };
  const crash = { message: 'm', location: 'src/a.cpp:3', app_version: '0.1.0', path: '/home/SECRET-USER/x' };
  await sendSnapshot(facts, settings, city);
  await sendOnboardingFinished(facts, settings, city);
  await sendChanges(settings);
  await sendCrash(facts, settings, crash);
  await sendFeedback(facts, settings, { text: 'hello', email: '' });
  await sendTimeReport(facts, settings, { city, prayer: { method: 'egyptian', asrSchool: 'standard', search: 'SECRET-SEARCH' }, times, text: 'ok' });
  assert.deepEqual(received().map((e) => e.event), [
    'daily_snapshot', 'onboarding_finished', 'setting_changed', 'setting_changed', 'setting_changed',
    'setting_changed', '$exception', 'feedback_sent', 'prayer_time_report',
  ]);
  for (const request of service.requests) {
    for (const secret of SECRETS) assert.ok(!request.body.includes(secret), `${secret} in ${request.body}`);
  }
});

test('a build without a project key sends no event; a user report waits for a build that has one', async () => {
  const keyless = await import('../../desktop/usage.js?keyless');
  assert.equal(await keyless.sendSnapshot(FACTS, SETTINGS, CAIRO), null);
  assert.equal(await keyless.sendFeedback(FACTS, SETTINGS, { text: 'later' }), false);
  await keyless.sendWaiting();
  assert.equal(service.requests.length, 0);
  assert.deepEqual(waiting().map((e) => e.properties.text), ['later']);
});
