import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageBridge, prayerSettings, invoke } from '../../desktop/bridge.js';

/** A stand-in shell: records every call and answers from a table, or fails with its text. */
function standIn(answers = {}) {
  const calls = [];
  const listeners = new Map();
  const pending = [];
  const transport = {
    invoke(command, args) {
      calls.push([command, args]);
      const answer = answers[command];
      if (answer instanceof Error) return Promise.reject(answer);
      if (typeof answer === 'function') return new Promise((resolve) => pending.push(() => resolve(answer(args))));
      return Promise.resolve(answer ?? null);
    },
    listen(event, handler) {
      calls.push(['listen', event]);
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  };
  const fontLoads = [];
  const document = {
    title: 'Lumeira',
    documentElement: { lang: 'en', dir: 'ltr' },
    fonts: {
      load(font, sample) {
        fontLoads.push([font, sample]);
        return answers.font?.(font) ?? Promise.resolve([{}]);
      },
    },
  };
  return { transport, document, calls, listeners, pending, fontLoads, bridge: pageBridge(transport, () => document) };
}

const SETTINGS = { language: 'system', cityId: 360630, method: 'automatic' };
const FACTS = { language: 'ar', version: '0.1.0', windowsBuild: null, arch: 'x86_64', packaged: false, direct: true };

test('start asks for the facts and the settings together and sets language and direction', async () => {
  const cases = [
    ['ar', 'ar', 'rtl'],
    ['en', 'en', 'ltr'],
    ['fr', 'en', 'ltr'],
    ['AR', 'en', 'ltr'],
    [undefined, 'en', 'ltr'],
  ];
  for (const [reported, language, dir] of cases) {
    const shell = standIn({ app_config: () => ({ ...FACTS, language: reported }), settings_get: () => SETTINGS });
    const started = shell.bridge.start();
    // Both questions are out before either is answered: one exchange, not two.
    await Promise.resolve();
    assert.deepEqual(shell.calls.map(([command]) => command), ['app_config', 'settings_get']);
    shell.pending.forEach((answer) => answer());
    const { config, settings } = await started;
    assert.equal(config.language, language);
    assert.equal(config.version, '0.1.0');
    assert.equal(config.direct, true);
    assert.deepEqual(settings, SETTINGS);
    assert.equal(shell.document.documentElement.lang, language);
    assert.equal(shell.document.documentElement.dir, dir);
  }
  // A failure of either question fails start, and the page stays as it was.
  const failing = standIn({ app_config: FACTS, settings_get: new Error('denied') });
  await assert.rejects(failing.bridge.start(), /denied/);
  assert.equal(failing.document.documentElement.dir, 'ltr');
});

test('settings: a patch of only the keys to change, and the events of every save', async () => {
  const saved = { ...SETTINGS, scene: 'sea' };
  const shell = standIn({ settings_set: () => saved });
  const answer = shell.bridge.setSettings({ scene: 'sea' });
  shell.pending.forEach((resolve) => resolve());
  assert.deepEqual(await answer, saved);
  assert.deepEqual(shell.calls, [['settings_set', { patch: { scene: 'sea' } }]]);
  const heard = [];
  const stop = shell.bridge.onSettings((record) => heard.push(record));
  assert.deepEqual(shell.calls.at(-1), ['listen', 'lumeira://settings']);
  shell.listeners.get('lumeira://settings')(saved);
  assert.deepEqual(heard, [saved]);
  stop();
  assert.equal(shell.listeners.size, 0);
  // A refused save reaches the caller.
  await assert.rejects(standIn({ settings_set: new Error('bad patch') }).bridge.setSettings({}), /bad patch/);
});

test('title, and log lines whose failure is ignored', async () => {
  const shell = standIn({ log_line: new Error('no log') });
  shell.bridge.setTitle('إعدادات لوميرا');
  assert.equal(shell.document.title, 'إعدادات لوميرا');
  await shell.bridge.log('sky 0 drawn: Cairo (360630) en 1920x1080px');
  await shell.bridge.log(42);
  assert.deepEqual(shell.calls, [
    ['log_line', { text: 'sky 0 drawn: Cairo (360630) en 1920x1080px' }],
    ['log_line', { text: '42' }],
  ]);
});

test('fonts: three label faces, waited for whether they load or fail', async () => {
  let releaseSlow;
  const shell = standIn({
    font: (font) => {
      if (font.includes('600')) return Promise.reject(new Error('network'));
      if (font.includes('Arabic')) return new Promise((resolve) => { releaseSlow = resolve; });
      return undefined;
    },
  });
  let done = false;
  const loading = shell.bridge.loadFonts().then(() => { done = true; });
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.equal(done, false, 'waits for the slow Arabic face');
  releaseSlow([{}]);
  await loading;
  assert.deepEqual(shell.fontLoads, [
    ['500 16px "IBM Plex Sans"', undefined],
    ['600 16px "IBM Plex Sans"', undefined],
    ['500 16px "IBM Plex Sans Arabic"', 'ع'],
  ]);
});

test('prayer settings from the saved settings and the city', () => {
  const egypt = { countryCode: 'EG' };
  const saudi = { countryCode: 'SA' };
  const noRow = { countryCode: 'GB' };
  const cases = [
    // saved, city, expected
    [{ method: 'automatic', asrSchool: 'standard', hijriAdjustmentDays: 0 }, egypt,
      { method: 'egyptian', asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: false }],
    [{ method: 'automatic', asrSchool: 'hanafi', hijriAdjustmentDays: -1 }, saudi,
      { method: 'ummAlQura', asrSchool: 'hanafi', longerIshaInRamadan: true, hijriAdjustmentDays: -1, isFallback: false }],
    // A country without its own row: the fallback method, marked as such only for automatic.
    [{ method: 'automatic' }, noRow,
      { method: 'muslimWorldLeague', asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: true }],
    [{ method: 'egyptian' }, noRow,
      { method: 'egyptian', asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: false }],
    // The saved method wins over the country's; the country still decides the Ramadan Isha.
    [{ method: 'karachi', hijriAdjustmentDays: 2 }, saudi,
      { method: 'karachi', asrSchool: 'standard', longerIshaInRamadan: true, hijriAdjustmentDays: 2, isFallback: false }],
    // Any Asr school but "hanafi" is standard; a missing adjustment is 0.
    [{ method: 'automatic', asrSchool: 'Hanafi' }, egypt,
      { method: 'egyptian', asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: false }],
    [{ method: 'automatic', asrSchool: 'shafii', hijriAdjustmentDays: null }, egypt,
      { method: 'egyptian', asrSchool: 'standard', longerIshaInRamadan: false, hijriAdjustmentDays: 0, isFallback: false }],
  ];
  for (const [saved, city, expected] of cases) {
    assert.deepEqual(prayerSettings(saved, city), expected, JSON.stringify([saved, city]));
  }
});

test('raw bytes: a chosen file goes as its bytes, never as a blob reference, with its headers', async () => {
  const sent = [];
  const real = globalThis.fetch;
  globalThis.fetch = async (url, init) => {
    sent.push({ url: String(url), init });
    return new Response('{"adhan":"file"}', { status: 200 });
  };
  try {
    const file = new Blob([new Uint8Array([1, 2, 3, 250])]);
    const answer = await invoke('adhan_save_file', file, { headers: { 'x-file-name': 'a%20b.ogg' } });
    assert.deepEqual(answer, { adhan: 'file' });
    assert.ok(sent[0].url.endsWith('/ipc/adhan_save_file'));
    assert.ok(sent[0].init.body instanceof ArrayBuffer);
    assert.deepEqual([...new Uint8Array(sent[0].init.body)], [1, 2, 3, 250]);
    assert.deepEqual(sent[0].init.headers, { 'x-file-name': 'a%20b.ogg', 'content-type': 'application/octet-stream' });
    await invoke('settings_get');
    assert.equal(sent[1].init.body, '{}');
  } finally {
    globalThis.fetch = real;
  }
});
