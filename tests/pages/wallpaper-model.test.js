// The wallpaper page's decisions on real frames from the engine: the tray tooltip, today's
// prayers for notifications, the end of "Mute for today", and what is sent when, usage
// reports included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { skyAt, makeWords } from '../../sky/index.js';
import { cityFromRow, unpackCatalogue } from '../../sky/core/cities.js';
import { makeT } from '../../desktop/strings.js';
import {
  placeOf, skyOptions, needsReload, settingsFollower, logLine, menuLabels, tooltipText, prayerList, muteEndMs,
  createReporter, createUsageReporter, SNAPSHOT_DELAY_MS,
} from '../../desktop/wallpaper-model.js';

const rows = unpackCatalogue(JSON.parse(readFileSync(new URL('../../sky/data/cities.json', import.meta.url), 'utf8')));
const city = (name, country) => cityFromRow(rows.find((r) => r[1].split('|')[0] === name && r[3] === country));
const cairo = city('Cairo', 'EG');
const london = city('London', 'GB');
const murmansk = city('Murmansk', 'RU');
// Tromsø (69.65° N) is below the catalogue's population floor: its GeoNames row, as stored.
const tromso = cityFromRow([3133880, 'Tromsø', 'ترومسو', 'NO', 69.6496, 18.957, 'Europe/Oslo', 64448, '']);

const MIN = 60_000;
const at = (iso) => Date.parse(iso);
const frameAt = (c, moment, showPrayerTimes = true) => skyAt({ city: c, moment, showPrayerTimes });
const wordsFor = (language, c = cairo) => makeWords(language, c.timeZone, true);
const en = makeT('en');
const ar = makeT('ar');

// Cairo's times on 2025-03-12 (Egyptian method), from the engine: Fajr 04:42, Sunrise 06:08,
// Dhuhr 12:05, Asr 15:29, Maghrib 18:01, Isha 19:19 local (UTC+2).
const cairoDay = frameAt(cairo, at('2025-03-12T10:00Z')).status.todayTimes;

test('the place record, and a page without one acting as the primary screen', () => {
  const cases = [
    [undefined, { index: 0, primary: true, safeArea: null }],
    [null, { index: 0, primary: true, safeArea: null }],
    [
      { index: 1, primary: false, safeArea: { x: 0.0, y: 27.5, width: 1920.0, height: 1052.5 } },
      { index: 1, primary: false, safeArea: { x: 0, y: 27.5, width: 1920, height: 1052.5 } },
    ],
    [{ index: 0, primary: true, safeArea: null }, { index: 0, primary: true, safeArea: null }],
    // A broken safe area means the whole screen; only a true primary is primary.
    [{ index: 2, primary: 'yes', safeArea: { x: 0, y: 0, width: 0, height: 900 } }, { index: 2, primary: false, safeArea: null }],
    [{ index: -1, safeArea: { x: 'a', y: 0, width: 10, height: 10 } }, { index: 0, primary: false, safeArea: null }],
  ];
  for (const [record, place] of cases) assert.deepEqual(placeOf(record), place, JSON.stringify(record));
});

test('sky options follow the saved settings; only a change of saved language reloads', () => {
  const prayer = { method: 'egyptian' };
  const settings = { language: 'system', showPrayerTimes: false, scene: 'sea', markers: 'goldenHour', showsAllTimes: true };
  assert.deepEqual(skyOptions(settings, cairo, 'ar', prayer), {
    city: cairo, language: 'ar', showPrayerTimes: false, scene: 'sea', markers: 'goldenHour', showsAllTimes: true, settings: prayer,
  });
  assert.equal(needsReload({ language: 'system' }, { language: 'en' }), true);
  assert.equal(needsReload({ language: 'ar', scene: 'sea' }, { language: 'ar', scene: 'desert' }), false);
});

test('settings events are followed in order, a new language reloads, and a failure stops nothing', async () => {
  let held = { language: 'en', cityId: 1, scene: 'sea' };
  const seen = [];
  let reloads = 0;
  const follow = settingsFollower(() => held, async (next, cityChanged) => {
    // A slow first event must not be overtaken by the second.
    if (next.scene === 'desert') await new Promise((r) => setTimeout(r, 20));
    if (next.scene === 'broken') throw new Error('a failed update');
    seen.push(`${next.scene} ${cityChanged}`);
    held = next;
  }, () => { reloads += 1; });
  follow({ language: 'en', cityId: 1, scene: 'desert' });
  follow({ language: 'en', cityId: 2, scene: 'broken' });
  follow({ language: 'en', cityId: 2, scene: 'city' });
  await follow({ language: 'ar', cityId: 2, scene: 'city' });
  assert.deepEqual(seen, ['desert false', 'city true']);
  assert.equal(reloads, 1);
  assert.equal(held.language, 'en', 'the reloading record is not applied');
});

test('the log line and the menu words', () => {
  assert.equal(logLine(1, cairo, 'ar', { width: 2880, height: 1800 }), 'sky 1 drawn: Cairo (360630) ar 2880x1800px');
  assert.deepEqual(menuLabels(en), {
    open: 'Open Lumeira', mute: 'Mute for today', settings: 'Settings…', feedback: 'Send Feedback…', quit: 'Quit Lumeira', stopAdhan: 'Stop adhan',
  });
  assert.deepEqual(menuLabels(ar), {
    open: 'فتح لوميرا', mute: 'كتم بقية اليوم', settings: 'الإعدادات…', feedback: 'إرسال ملاحظات…', quit: 'إنهاء لوميرا', stopAdhan: 'إيقاف الأذان',
  });
});

test('tooltip: now, next prayer, sun-event names with prayer times off, and no next event', () => {
  const d = cairoDay;
  const cases = [
    // [what, moment, prayer times shown, language, tooltip]
    ['Maghrib began 5 minutes ago', d.maghrib + 5 * MIN, true, 'en', 'Lumeira: Maghrib now'],
    ['Maghrib is "now" until 19:59 after it', d.maghrib + 19 * MIN + 59_000, true, 'en', 'Lumeira: Maghrib now'],
    ['20 minutes after Maghrib, Isha is next', d.maghrib + 20 * MIN, true, 'en', 'Lumeira: Isha 58 min left'],
    ['a part of a minute counts whole', d.asr - 45 * MIN - 30_000, true, 'en', 'Lumeira: Asr 46 min left'],
    ['an hour or more: hours and minutes', d.asr - 65 * MIN, true, 'en', 'Lumeira: Asr 1:05 left'],
    ['sunrise is no prayer: after Fajr, Dhuhr is next', d.fajr + 30 * MIN, true, 'en', 'Lumeira: Dhuhr 6:53 left'],
    ['Arabic now', d.maghrib + 1 * MIN, true, 'ar', 'لوميرا: المغرب الآن'],
    ['Arabic time left', d.asr - 45 * MIN, true, 'ar', 'لوميرا: العصر باقي ٤٥ د'],
    ['off: no "now" wording after sunset, Isha is next', d.maghrib + 5 * MIN, false, 'en', 'Lumeira: Isha 1:13 left'],
    ['off: between Dhuhr and Asr, Asr', d.dhuhr + 60 * MIN, false, 'en', 'Lumeira: Asr 2:24 left'],
    ['off: Dhuhr is called Noon', d.dhuhr - 30 * MIN, false, 'en', 'Lumeira: Noon 30 min left'],
    ['off: sunrise counts', d.fajr + 10 * MIN, false, 'en', 'Lumeira: Sunrise 1:16 left'],
    ['off: Maghrib is called Sunset, in Arabic too', d.asr + 30 * MIN, false, 'ar', 'لوميرا: الغروب باقي ٢:٠٢'],
  ];
  for (const [what, moment, shown, language, expected] of cases) {
    assert.equal(tooltipText(frameAt(cairo, moment, shown), wordsFor(language), makeT(language), shown), expected, what);
  }
  // A midsummer day in Murmansk has no sunset, so no times and no next event.
  const polar = frameAt(murmansk, at('2025-06-21T12:00Z'));
  assert.equal(polar.status.todayTimes, null);
  assert.equal(tooltipText(polar, wordsFor('en', murmansk), en, true), 'Lumeira');
  assert.equal(tooltipText(polar, wordsFor('ar', murmansk), ar, true), 'لوميرا');
});

test('the prayer list: five prayers with titles and bodies in the page language', () => {
  const frame = frameAt(cairo, at('2025-03-12T10:00Z'));
  assert.deepEqual(prayerList(frame, wordsFor('en'), en, true), [
    { prayer: 'fajr', atMs: at('2025-03-12T02:42Z'), title: "It's time for Fajr", body: 'Cairo · 4:42 AM' },
    { prayer: 'dhuhr', atMs: at('2025-03-12T10:05Z'), title: "It's time for Dhuhr", body: 'Cairo · 12:05 PM' },
    { prayer: 'asr', atMs: at('2025-03-12T13:29Z'), title: "It's time for Asr", body: 'Cairo · 3:29 PM' },
    { prayer: 'maghrib', atMs: at('2025-03-12T16:01Z'), title: "It's time for Maghrib", body: 'Cairo · 6:01 PM' },
    { prayer: 'isha', atMs: at('2025-03-12T17:19Z'), title: "It's time for Isha", body: 'Cairo · 7:19 PM' },
  ]);
  const arabic = prayerList(frame, wordsFor('ar'), ar, true);
  assert.deepEqual(arabic.map((p) => [p.title, p.body]), [
    ['حان وقت صلاة الفجر', 'القاهرة، ٤:٤٢ ص'],
    ['حان وقت صلاة الظهر', 'القاهرة، ١٢:٠٥ م'],
    ['حان وقت صلاة العصر', 'القاهرة، ٣:٢٩ م'],
    ['حان وقت صلاة المغرب', 'القاهرة، ٦:٠١ م'],
    ['حان وقت صلاة العشاء', 'القاهرة، ٧:١٩ م'],
  ]);
});

test('the prayer list leaves out estimated times, and is empty when off or without times', () => {
  // London at midsummer: the sky never gets dark enough for Fajr and Isha.
  const summer = frameAt(london, at('2025-06-21T12:00Z'));
  assert.deepEqual([...summer.status.todayTimes.approximate].sort(), ['fajr', 'isha']);
  assert.deepEqual(prayerList(summer, wordsFor('en', london), en, true).map((p) => p.prayer), ['dhuhr', 'asr', 'maghrib']);
  assert.deepEqual(prayerList(frameAt(cairo, at('2025-03-12T10:00Z'), false), wordsFor('en'), en, false), []);
  assert.deepEqual(prayerList(frameAt(murmansk, at('2025-06-21T12:00Z')), wordsFor('en', murmansk), en, true), []);
  // Tromsø on 2026-01-16 has no Asr (the library's falls after Maghrib), and its Fajr and
  // Isha are estimates: only Dhuhr and Maghrib are notified.
  const polar = frameAt(tromso, at('2026-01-16T10:00Z'));
  assert.equal(polar.status.todayTimes.asr, null);
  assert.deepEqual(prayerList(polar, wordsFor('en', tromso), en, true).map((p) => p.prayer), ['dhuhr', 'maghrib']);
});

test('the end of "Mute for today" is the next midnight in the city, across clock changes', () => {
  const cases = [
    // [zone, now, next midnight]
    ['Africa/Cairo', '2025-03-12T10:00:00Z', '2025-03-12T22:00:00Z'],
    ['Africa/Cairo', '2025-03-12T22:00:00Z', '2025-03-13T22:00:00Z'], // at midnight: the following one
    ['Africa/Cairo', '2025-03-12T21:59:59Z', '2025-03-12T22:00:00Z'],
    // Cairo skips 26 April 2024 00:00-01:00: the day begins at 01:00 EEST.
    ['Africa/Cairo', '2024-04-25T20:00:00Z', '2024-04-25T22:00:00Z'],
    // Cairo goes back at the end of 31 October 2024: Thursday has 25 hours, and both the
    // first and the repeated 23:30 end at Friday's 00:00 EET.
    ['Africa/Cairo', '2024-10-31T20:30:00Z', '2024-10-31T22:00:00Z'],
    ['Africa/Cairo', '2024-10-31T21:30:00Z', '2024-10-31T22:00:00Z'],
    // Santiago skips 8 September 2024 00:00-01:00.
    ['America/Santiago', '2024-09-08T03:00:00Z', '2024-09-08T04:00:00Z'],
    ['Asia/Tokyo', '2024-12-31T14:59:00Z', '2024-12-31T15:00:00Z'],
  ];
  for (const [zone, now, midnight] of cases) {
    assert.equal(new Date(muteEndMs(at(now), zone)).toISOString(), new Date(midnight).toISOString(), `${zone} ${now}`);
  }
});

/** A reporter whose commands are noted; `fail` makes every command fail. */
function recorder({ shown = true, language = 'en', fail = null } = {}) {
  const calls = [];
  const state = { shown };
  const reporter = createReporter({
    invoke: (command, args) => {
      calls.push({ command, args });
      if (fail === 'throw') throw new Error('no bridge');
      if (fail === 'reject') return Promise.reject(new Error('denied'));
      return Promise.resolve(null);
    },
    t: makeT(language),
    showPrayerTimes: () => state.shown,
  });
  const report = (c, moment) => {
    const frame = frameAt(c, moment, state.shown);
    reporter.report(frame, wordsFor(language, c));
  };
  const take = () => calls.splice(0).map((c) => c.command);
  return { reporter, calls, state, report, take };
}

test('reports go only when their text changed; the list moves on after midnight', () => {
  const r = recorder();
  r.report(cairo, cairoDay.asr - 90 * MIN);
  const [tooltip, prayers] = r.calls;
  assert.deepEqual(tooltip, { command: 'set_tooltip', args: { text: 'Lumeira: Asr 1:30 left' } });
  assert.equal(prayers.command, 'set_prayers');
  assert.equal(prayers.args.prayers.length, 5);
  assert.equal(prayers.args.stopLabel, 'Stop adhan');
  assert.equal(prayers.args.muteEndMs, at('2025-03-12T22:00Z'));
  r.take();
  // The same minute again sends nothing; the next minute only the tooltip.
  r.report(cairo, cairoDay.asr - 90 * MIN);
  assert.deepEqual(r.take(), []);
  r.report(cairo, cairoDay.asr - 89 * MIN);
  assert.deepEqual(r.take(), ['set_tooltip']);
  // After the city's midnight the times are tomorrow's, and so is the mute's end.
  r.report(cairo, at('2025-03-12T22:01Z'));
  const after = r.calls.find((c) => c.command === 'set_prayers');
  assert.ok(after, 'a new list after midnight');
  assert.equal(after.args.muteEndMs, at('2025-03-13T22:00Z'));
  assert.ok(after.args.prayers.every((p) => p.atMs > at('2025-03-12T22:00Z')));
});

test('with prayer times off the empty list is sent once, and again after a settings change', () => {
  const r = recorder({ shown: false });
  r.report(cairo, cairoDay.dhuhr);
  const sent = r.calls.filter((c) => c.command === 'set_prayers');
  assert.deepEqual(sent.map((c) => c.args.prayers), [[]]);
  r.take();
  r.report(cairo, cairoDay.dhuhr + MIN);
  r.report(cairo, cairoDay.asr);
  assert.ok(!r.take().includes('set_prayers'));
  // A settings change that touches no prayer input (the scene) still resends the list.
  r.reporter.forgetPrayers();
  r.report(cairo, cairoDay.asr);
  assert.deepEqual(r.take(), ['set_prayers']);
  // Turning prayer times on sends the day's five.
  r.state.shown = true;
  r.reporter.forgetPrayers();
  r.report(cairo, cairoDay.asr);
  assert.equal(r.calls.find((c) => c.command === 'set_prayers').args.prayers.length, 5);
});

test('failed commands are ignored and the next change is still sent', async () => {
  for (const fail of ['throw', 'reject']) {
    const r = recorder({ fail });
    assert.doesNotThrow(() => r.report(cairo, cairoDay.asr - 90 * MIN));
    assert.doesNotThrow(() => r.report(cairo, cairoDay.asr - 80 * MIN));
    assert.deepEqual(r.take(), ['set_tooltip', 'set_prayers', 'set_tooltip']);
  }
  await new Promise((resolve) => setImmediate(resolve)); // no unhandled rejection surfaces
});

/**
 * The primary screen's usage reports over stand-ins: each send and save is noted, and each
 * stays pending until the test lets it go, as a slow service would.
 */
function usageStandIn({ startedAt = 0, online = () => true } = {}) {
  const noted = [];
  const pending = [];
  const later = (answer) => new Promise((resolve) => pending.push(() => resolve(answer)));
  const io = {
    usage: {
      sendSnapshot: (facts, settings) => {
        noted.push(['snapshot', settings.lastSnapshotDay]);
        return later(settings.lastSnapshotDay === '2025-03-12' ? null : '2025-03-12');
      },
      sendChanges: (settings) => {
        noted.push(['changes', settings.scene, settings.reported?.scene ?? null]);
        return later({ scene: settings.scene });
      },
      sendWaiting: () => {
        noted.push(['waiting']);
        return later();
      },
    },
    save: (patch) => {
      noted.push(['save', patch]);
      return later({});
    },
    startedAt,
    online,
  };
  /** Lets every pending send and save answer, and what they lead to run. */
  const settle = async () => {
    for (let i = 0; i < 20; i++) {
      while (pending.length) pending.shift()();
      await new Promise((resolve) => setImmediate(resolve));
    }
  };
  return { io, noted, settle, reporter: createUsageReporter(io) };
}

test('usage: the baseline at start without events, then changes one event after the other from the last one saved', async () => {
  const { noted, settle, reporter } = usageStandIn();
  let held = { scene: 'automatic', reported: null };
  reporter.start(held);
  await settle();
  reporter.start({ scene: 'automatic', reported: { scene: 'automatic' } });  // a saved baseline is kept
  await settle();
  assert.deepEqual(noted.splice(0), [['save', { reported: { scene: 'automatic', prayer_times: 'off', method: 'automatic', adhan: 'madinah' } }]]);

  held = { scene: 'sea', reported: { scene: 'automatic' } };
  reporter.follow(() => held);
  // A second event before the first one's new baseline has come back: it reports from the
  // baseline this page saved, so the sea is not reported twice.
  held = { scene: 'sea', reported: { scene: 'automatic' } };
  reporter.follow(() => held);
  await settle();
  held = { scene: 'desert', reported: { scene: 'sea' } };
  reporter.follow(() => held);
  await settle();
  assert.deepEqual(noted, [
    ['changes', 'sea', 'automatic'], ['save', { reported: { scene: 'sea' } }],
    ['changes', 'sea', 'sea'],
    ['changes', 'desert', 'sea'], ['save', { reported: { scene: 'desert' } }],
  ]);
});

test('usage: the snapshot from a minute after load, one attempt at a time, never offline, once per day sent', async () => {
  let online = true;
  const start = at('2025-03-12T12:00Z');
  const { noted, settle, reporter } = usageStandIn({ startedAt: start, online: () => online });
  const settings = { lastSnapshotDay: '2025-03-11' };
  assert.equal(reporter.minute(start + SNAPSHOT_DELAY_MS, {}, settings, cairo), null, 'not in the first minute');
  const attempt = reporter.minute(start + SNAPSHOT_DELAY_MS + 1, {}, settings, cairo);
  assert.ok(attempt);
  assert.equal(reporter.minute(start + 2 * MIN, {}, settings, cairo), null, 'one attempt at a time');
  await settle();
  await attempt;
  // The day sent counts even before its save comes back in a settings event.
  reporter.minute(start + 3 * MIN, {}, settings, cairo);
  await settle();
  online = false;
  assert.equal(reporter.minute(start + 4 * MIN, {}, settings, cairo), null, 'offline');
  assert.deepEqual(noted, [
    ['snapshot', '2025-03-11'], ['save', { lastSnapshotDay: '2025-03-12', menuOpens: 0 }], ['waiting'],
    ['snapshot', '2025-03-12'], ['waiting'],
  ]);
});
