// The Settings window's decisions without a page: pages from addresses and keys, notes
// with links, the sound file's first check and the location answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  pageFromQuery, stepPage, splitNote, soundFileCheck, positionOf, startupState, startupView, notificationsNote,
} from '../../desktop/settings-model.js';

test('the page an address names, and stepping through the side list with wrapping', () => {
  for (const [query, page] of [['', 'general'], ['?page=prayer', 'prayer'], ['?page=about&x=1', 'about'],
    ['?page=Prayer', 'general'], ['?page=', 'general'], [null, 'general']]) {
    assert.equal(pageFromQuery(query), page, String(query));
  }
  assert.deepEqual(['general', 'sky', 'prayer', 'about'].map((p) => stepPage(p, 1)), ['sky', 'prayer', 'about', 'general']);
  assert.deepEqual(['general', 'sky', 'prayer', 'about'].map((p) => stepPage(p, -1)), ['about', 'general', 'sky', 'prayer']);
});

test('a note splits at its last full stop and space; without one it is plain', () => {
  const cases = [
    ['Notifications are off in Windows Settings. Open Settings…', 'Notifications are off in Windows Settings. ', 'Open Settings…'],
    ['One. Two. Three…', 'One. Two. ', 'Three…'],
    ['No break here', 'No break here', null],
    ['Ends with a stop. ', 'Ends with a stop. ', null],
    ['متوقف من إعدادات النظام، تطبيقات بدء التشغيل. فتح الإعدادات…', 'متوقف من إعدادات النظام، تطبيقات بدء التشغيل. ', 'فتح الإعدادات…'],
  ];
  for (const [text, plain, link] of cases) assert.deepEqual(splitNote(text), { plain, link }, text);
});

test('a sound file\'s first check: the 30 MiB limit, WMA in any case untested, anything else tried', () => {
  const cases = [
    [{ name: 'a.mp3', size: 31_457_280 }, 'test'],
    [{ name: 'a.mp3', size: 31_457_281 }, 'tooLarge'],
    [{ name: 'a.WMA', size: 10 }, 'untested'],
    [{ name: 'a.wma', size: 31_457_281 }, 'tooLarge'],
    [{ name: 'wma', size: 10 }, 'test'],
    [{ name: 'a.wma.ogg', size: 10 }, 'test'],
  ];
  for (const [file, check] of cases) assert.equal(soundFileCheck(file), check, JSON.stringify(file));
});

test('the location answer is a position only when a place can have it', () => {
  const cases = [
    [{ latitude: 30.05, longitude: 31.25 }, { latitude: 30.05, longitude: 31.25 }],
    [{ latitude: -90, longitude: 180 }, { latitude: -90, longitude: 180 }],
    [{ latitude: 200, longitude: 10 }, null],
    [{ latitude: 10, longitude: -180.5 }, null],
    [{ latitude: NaN, longitude: 0 }, null],
    [{ latitude: '30', longitude: 31 }, null],
    [null, null],
  ];
  for (const [answer, position] of cases) assert.deepEqual(positionOf(answer), position, JSON.stringify(answer));
});

test('the start-at-log-in and notification states as the page keeps and shows them', () => {
  assert.deepEqual(['on', 'off', 'blockedByUser', 'blockedByPolicy', 'other', null, 1].map(startupState),
    ['on', 'off', 'blockedByUser', 'blockedByPolicy', null, null, null]);
  assert.deepEqual(startupView('blockedByPolicy'), { on: false, disabled: true, unknown: false, blockedByUser: false });
  assert.deepEqual(startupView(null), { on: false, disabled: true, unknown: true, blockedByUser: false });
  assert.equal(notificationsNote(null, { notificationsOn: false }), 'unknown');
  assert.equal(notificationsNote(false, { notificationsOn: true }), 'blocked');
  assert.equal(notificationsNote(false, { notificationsOn: false }), null);
  assert.equal(notificationsNote(true, { notificationsOn: true }), null);
});
