import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  makeWords, digits, uses12Hour, WORDS, ARABIC_DIGITS, interfaceLanguage, writingDirection,
} from '../../sky/paint/words.js';
import { fromZoned } from '../../sky/core/time.js';

const CAIRO = 'Africa/Cairo';
const at = (h, m) => fromZoned(CAIRO, 2025, 7, 1, h, m);

test('clock times in the city zone, both clocks, both languages', () => {
  const en12 = makeWords('en', CAIRO, true);
  const en24 = makeWords('en', CAIRO, false);
  const ar12 = makeWords('ar', CAIRO, true);
  const cases = [
    [en12, at(17, 5), false, '5:05'],
    [en12, at(0, 30), false, '12:30'],
    [en12, at(12, 0), false, '12:00'],
    [en12, at(4, 7), true, '≈4:07'],
    [en24, at(5, 7), false, '05:07'],
    [en24, at(0, 30), false, '00:30'],
    [en24, at(23, 59), true, '≈23:59'],
    [ar12, at(17, 5), false, '٥:٠٥'],
    [ar12, at(4, 7), true, '≈٤:٠٧'],
  ];
  for (const [words, moment, approximate, expected] of cases) {
    assert.equal(words.clockTime(moment, approximate), expected);
  }
  // The zone is the city's: the same moment in Tokyo is another hour.
  assert.equal(makeWords('en', 'Asia/Tokyo', false).clockTime(at(17, 5)), '23:05');
  // Seconds never round the minute up.
  assert.equal(en24.clockTime(at(5, 7) + 59_999), '05:07');
});

test('time left', () => {
  const en = makeWords('en', CAIRO, true);
  const ar = makeWords('ar', CAIRO, true);
  const cases = [
    [en, 0, '0 min left'],
    [en, 59, '59 min left'],
    [en, 60, '1:00 left'],
    [en, 125, '2:05 left'],
    [en, 1439, '23:59 left'],
    [ar, 45, 'باقي ٤٥ د'],
    [ar, 65, 'باقي ١:٠٥'],
  ];
  for (const [words, minutes, expected] of cases) assert.equal(words.shortTimeLeft(minutes), expected);
});

test('names, sun names and label lines', () => {
  const en = makeWords('en', CAIRO, true);
  const ar = makeWords('ar', CAIRO, true);
  assert.equal(en.sunEventName('maghrib'), 'Sunset');
  assert.equal(en.sunEventName('dhuhr'), 'Noon');
  assert.equal(en.sunEventName('sunrise'), 'Sunrise');
  assert.equal(ar.sunEventName('dhuhr'), 'منتصف النهار');
  assert.equal(ar.name('isha'), 'العشاء');
  // Names that are no prayer pass through as they are, never as a phrase builder or an inherited property.
  for (const odd of ['left', 'toString', 'constructor', 'dusk']) assert.equal(en.name(odd), odd);

  const lines = [
    { kind: 'name' },
    { kind: 'time', time: at(19, 58), isApproximate: false },
    { kind: 'timeLeft', minutes: 65 },
  ];
  assert.deepEqual(en.labelTexts({ prayer: 'maghrib', usesSunNames: true, isGoldenHour: false, lines }), ['Sunset', '7:58', '1:05 left']);
  assert.deepEqual(en.labelTexts({ prayer: 'maghrib', usesSunNames: false, isGoldenHour: false, lines }), ['Maghrib', '7:58', '1:05 left']);
  assert.deepEqual(ar.labelTexts({ prayer: 'maghrib', usesSunNames: false, isGoldenHour: false, lines }), ['المغرب', '٧:٥٨', 'باقي ١:٠٥']);
  // A golden-hour label is named so whatever its prayer; a now line reads the now word.
  assert.deepEqual(
    en.labelTexts({ prayer: 'dhuhr', usesSunNames: true, isGoldenHour: true, lines: [{ kind: 'quietName' }, { kind: 'now' }] }),
    ['Golden hour', 'Now'],
  );
  assert.deepEqual(ar.labelTexts({ prayer: 'asr', lines: [{ kind: 'now' }] }), ['حان الآن']);
});

test('languages other than Arabic fall back to English, left to right', () => {
  for (const language of ['fr', 'EN', 'AR', '', undefined, null, 'arabic', ['ar'], { toString: () => 'ar' }]) {
    assert.equal(interfaceLanguage(language), 'en', String(language));
    assert.equal(writingDirection(language), 'ltr', String(language));
    const words = makeWords(language, CAIRO, true);
    assert.equal(words.language, 'en', String(language));
    assert.equal(words.direction, 'ltr');
    assert.equal(words.name('fajr'), 'Fajr');
  }
  assert.deepEqual([interfaceLanguage('ar'), writingDirection('ar')], ['ar', 'rtl']);
  const ar = makeWords('ar', CAIRO);
  assert.equal(ar.direction, 'rtl');
  assert.equal(ar.words, WORDS.ar);
});

test('digits and clock styles', () => {
  assert.equal(ARABIC_DIGITS.length, 10);
  assert.equal(digits('0123456789', 'ar'), '٠١٢٣٤٥٦٧٨٩');
  assert.equal(digits(2025, 'ar'), '٢٠٢٥');
  assert.equal(digits('12:05', 'en'), '12:05');
  assert.equal(digits('12:05', 'fr'), '12:05');
  assert.equal(uses12Hour('en-US'), true);
  assert.equal(uses12Hour('en-GB'), false);
  assert.equal(uses12Hour('ar-EG'), true);
  assert.equal(uses12Hour('fr-FR'), false);
  assert.equal(uses12Hour('not a locale!'), false);
  // Without a choice, English follows en-US's own clock.
  assert.equal(makeWords('en', CAIRO).clockTime(at(17, 5)), '5:05');
});
