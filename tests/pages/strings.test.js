import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeT, fill, digits, METHOD_NAMES, WINDOWS_STRINGS } from '../../desktop/strings.js';
import { CATALOGUE, CREDIT_LICENCES } from '../../desktop/catalogue.js';

const en = makeT('en');
const ar = makeT('ar');

test('plural forms of hours and minutes in Arabic and English', () => {
  const cases = [
    [ar, '%lld hours', 0, '٠ ساعة'],
    [ar, '%lld hours', 1, 'ساعة'],
    [ar, '%lld hours', 2, 'ساعتان'],
    [ar, '%lld hours', 3, '٣ ساعات'],
    [ar, '%lld hours', 11, '١١ ساعة'],
    [ar, '%lld hours', 100, '١٠٠ ساعة'],
    [ar, '%lld minutes', 0, '٠ دقيقة'],
    [ar, '%lld minutes', 1, 'دقيقة'],
    [ar, '%lld minutes', 2, 'دقيقتان'],
    [ar, '%lld minutes', 3, '٣ دقائق'],
    [ar, '%lld minutes', 10, '١٠ دقائق'],
    [ar, '%lld minutes', 11, '١١ دقيقة'],
    [ar, '%lld minutes', 103, '١٠٣ دقائق'],
    [en, '%lld minutes', 0, '0 minutes'],
    [en, '%lld minutes', 1, '1 minute'],
    [en, '%lld minutes', 2, '2 minutes'],
    [en, '%lld hours', 1, '1 hour'],
    [en, '%lld hours', 11, '11 hours'],
  ];
  for (const [t, key, count, expected] of cases) {
    assert.equal(t(key, count), expected, `${key} ${count}`);
  }
  // The count is the first number among the values; none at all counts as 0.
  assert.equal(en('%lld minutes', '3', 1), '3 minute');
  assert.equal(ar('%lld hours'), '٠ ساعة');
});

test('Arabic plural categories follow the CLDR rule for every count up to 300', () => {
  // zero 0, one 1, two 2, few n%100 in 3..10, many n%100 in 11..99, other the rest.
  const category = (n) => {
    if (n === 0) return 'zero';
    if (n === 1) return 'one';
    if (n === 2) return 'two';
    if (n % 100 >= 3 && n % 100 <= 10) return 'few';
    if (n % 100 >= 11) return 'many';
    return 'other';
  };
  const forms = CATALOGUE['%lld minutes'].ar;
  for (let n = 0; n <= 300; n++) {
    assert.equal(ar('%lld minutes', n), fill(forms[category(n)], [n], 'ar'), `n = ${n}`);
  }
});

test('placeholders: numbered, unnumbered, missing values and digits', () => {
  const cases = [
    // A numbered placeholder used twice takes the same value both times.
    ['%1$@ and %1$@ again, then %2$@', ['a', 'b'], 'en', 'a and a again, then b'],
    ['%2$lld of %1$lld, still %2$lld', [3, 7], 'en', '7 of 3, still 7'],
    // Unnumbered placeholders after a numbered one still start from the first value.
    ['%2$@ %@ %@', ['one', 'two'], 'en', 'two one two'],
    // Missing values: nothing for text, 0 for numbers.
    ['[%@] [%lld] [%d] [%ld]', [], 'en', '[] [0] [0] [0]'],
    ['[%@] [%@]', ['x', null], 'en', '[x] []'],
    // Numbers come out in Arabic-Indic digits in Arabic; text values keep their digits.
    ['%lld — %@', [2025, '4.4.6'], 'ar', '٢٠٢٥ — 4.4.6'],
    ['%lld', [12], 'en', '12'],
    // Anything else after a percent sign stays as written.
    ['100% sure, %s, %%, %x@', ['v'], 'en', '100% sure, %s, %%, %x@'],
  ];
  for (const [text, values, language, expected] of cases) {
    assert.equal(fill(text, values, language), expected, text);
  }
});

test('composed wordings', () => {
  const left = (t, h, m) => t('%@ %@ left', t('%lld hours', h), t('%lld minutes', m));
  assert.equal(left(en, 1, 28), '1 hour 28 minutes left');
  assert.equal(left(ar, 1, 28), 'باقي ساعة و٢٨ دقيقة');
  assert.equal(left(ar, 2, 2), 'باقي ساعتان ودقيقتان');
  assert.equal(ar('%@ left', ar('%lld minutes', 0)), 'باقي ٠ دقيقة');
  assert.equal(en('dayLength', 13, 5), '13 h 5 min');
  assert.equal(ar('dayLength', 13, 5), '١٣ س ٥ د');
  assert.equal(ar('notification.title', 'العصر'), 'حان وقت صلاة العصر');
  assert.equal(en('Rises %@, sets %@', '6:12', '18:40'), 'Rises 6:12, sets 18:40');
  assert.equal(ar('Rises %@, sets %@', '٦:١٢', '٦:٤٠'), 'يطلع ٦:١٢، ويغرب ٦:٤٠');
  assert.equal(en('listSeparator'), ' · ');
  assert.equal(ar('listSeparator'), '، ');
  assert.equal(en('Open Lumeira when I log in'), 'Open Lumeira when I sign in');
  assert.equal(en('Prayer times (on the sky)'), 'Prayer times');
  assert.equal(en('Now'), 'Now');
  assert.equal(ar('Now'), 'حان الآن');
  assert.equal(ar('scrubber.now'), 'الآن');
});

test('missing entries and missing values', () => {
  // A key with no entry shows the key itself, whatever the language.
  assert.equal(en('gallery.atlantis'), 'gallery.atlantis');
  assert.equal(ar('gallery.atlantis'), 'gallery.atlantis');
  assert.equal(ar('No such text, %@', 'x'), 'No such text, x');
  // Names inherited by every object are not entries.
  for (const key of ['constructor', 'toString', '__proto__', 'win.constructor', 'hasOwnProperty']) {
    assert.equal(en(key), key);
  }
  // An entry without an Arabic value shows its English one; without either, the key; a
  // plural set without the chosen category shows its other text.
  const fixture = {
    'English only': { en: 'Only %@' },
    'Key is English': {},
    '%lld stars': { en: { one: '%lld star', other: '%lld stars' }, ar: { one: 'نجمة', other: '%lld نجمة' } },
  };
  const arFixture = makeT('ar', fixture);
  assert.equal(arFixture('English only', 'here'), 'Only here');
  assert.equal(arFixture('Key is English'), 'Key is English');
  assert.equal(arFixture('%lld stars', 1), 'نجمة');
  assert.equal(arFixture('%lld stars', 2), '٢ نجمة');
  assert.equal(makeT('en', fixture)('%lld stars', 0), '0 stars');
  assert.equal(makeT('fr')('About'), 'About');
  assert.equal(makeT(undefined)('listSeparator'), ' · ');
});

test('win. keys are looked up only in their own table', () => {
  assert.equal(en('win.open'), 'Open Lumeira');
  assert.equal(ar('win.open'), 'فتح لوميرا');
  assert.equal(en('win.tooltip', 'Asr', '25 min left'), 'Lumeira: Asr 25 min left');
  assert.equal(ar('win.tooltipNow', 'المغرب'), 'لوميرا: المغرب الآن');
  assert.equal(ar('win.version', digits('0.1.0', 'ar'), 'x64'), 'الإصدار ٠.١.٠ (x64)');
  assert.equal(en('win.updateReady', '0.2.0'), 'Lumeira 0.2.0 is ready');
  // A win. key missing from its table is not taken from the catalogue, and a catalogue key
  // never reaches the win. table.
  assert.equal(en('win.About'), 'win.About');
  assert.equal(en('open'), 'open');
  assert.ok(Object.keys(WINDOWS_STRINGS).every((key) => key.startsWith('win.')));
  assert.ok(Object.keys(CATALOGUE).every((key) => !key.startsWith('win.')));
});

test('digits is offered to the pages', () => {
  assert.equal(digits('12:05', 'ar'), '١٢:٠٥');
  assert.equal(digits('12:05', 'en'), '12:05');
  assert.equal(digits(7, 'ar'), '٧');
});

const placeholderSignature = (text) => {
  // Unnumbered and numbered forms take the same values when counted in order.
  let next = 0;
  return (text.match(/%(?:(\d+)\$)?(@|lld|ld|d)/g) ?? [])
    .map((p) => {
      const m = /%(?:(\d+)\$)?(@|lld|ld|d)/.exec(p);
      const position = m[1] ? Number(m[1]) : ++next;
      return `${position}${m[2] === '@' ? '@' : 'n'}`;
    })
    .sort()
    .join(',');
};

const ASKED = [
  "%@ %@ left",
  "%@ left",
  "%lld hours",
  "%lld minutes",
  "5th edition, free to use",
  "About",
  "Acknowledgements",
  "Adhan",
  "Adhan playing",
  "Adhan: The Prophet's Mosque, Madinah",
  "Alerts",
  "All of that, plus Fajr to Isha on the sun's path, with alerts and adhan.",
  "An idea, a problem, a city or landmark you would like to see…",
  "App",
  "Asr method",
  "Asr: Hanafi",
  "Asr: standard",
  "Automatic",
  "Automatic (%@)",
  "Calculation",
  "Calculation method",
  "Change…",
  "Choose a file…",
  "Choose your city",
  "Cities: GeoNames",
  "City",
  "Continue",
  "Couldn't find your location. Choose a city from the list.",
  "Couldn't send right now. It will be sent when you're back online.",
  "Day length",
  "Desert",
  "Diyanet (Turkey)",
  "Dubai (UAE)",
  "Egyptian General Authority of Survey",
  "Finding your location…",
  "First light",
  "Follows your city: %@",
  "For example: Fajr 5:03 in the Ministry of Awqaf timetable",
  "General",
  "Golden hour",
  "Hanafi",
  "Helps us see which cities and scenes are used most and fix crashes. Your exact location and anything that identifies you are never sent.",
  "Hijri date adjustment",
  "Is a time wrong? Report it…",
  "Islamic Society of North America",
  "JAKIM (Malaysia)",
  "Kemenag (Indonesia)",
  "Kuwait",
  "Language",
  "Last light",
  "Location",
  "Marks",
  "Method: %@",
  "Moon, %@",
  "Moonsighting Committee",
  "Muslim World League",
  "Mute for today",
  "Muted until midnight",
  "Next",
  "No city with that name",
  "No marks",
  "No moonrise or moonset today",
  "No moonrise today, sets %@",
  "None",
  "Noon",
  "Notifications are off in System Settings. Open Settings…",
  "Notify me when each prayer begins",
  "Now",
  "Off",
  "Old city",
  "On the sky",
  "Open Lumeira when I log in",
  "Pause the sky on battery",
  "Play the chosen adhan",
  "Prayer times",
  "Prayer times (on the sky)",
  "Prayer times can't be calculated here today",
  "Preview the day",
  "Privacy",
  "Qatar",
  "Quit Lumeira",
  "Rises %@, no moonset today",
  "Rises %@, sets %@",
  "Lumeira",
  "Lumeira is built with this data, code and these recordings. Thank you to the people who made them.",
  "Lumeira isn't allowed to use your location. Open System Settings…",
  "Lumeira shows the sun's path, sunrise and sunset. Your method and adhan choices are kept for when you switch this back on.",
  "Same as Windows",
  "Scene",
  "Sea",
  "Search for a city",
  "Send",
  "Send Feedback…",
  "Send feedback",
  "Send feedback…",
  "Sent with your message: the app version and Windows version.",
  "Sent with your message: the city, the calculation method, the times shown, and the app version.",
  "Settings, Send Feedback and Quit",
  "Settings…",
  "Share anonymous usage and crash reports",
  "Show all times",
  "Show prayer times",
  "Show the sky as the wallpaper",
  "Singapore (MUIS)",
  "Sky",
  "Sky and prayer times",
  "Sky only",
  "Standard (Shafi'i, Maliki, Hanbali)",
  "Stars: Yale Bright Star Catalogue",
  "Stop",
  "Stop adhan",
  "Sun and moon: Astronomy Engine",
  "Sunrise and sunset",
  "Sunrise, noon and sunset",
  "Thank you, your message was sent.",
  "The Prophet's Mosque (Madinah)",
  "The marks on the sky, today's times, notifications and the adhan",
  "The sky and the prayer times are worked out on your PC from the city's position. No account. Only anonymous usage and crash reports are sent, and you can turn them off in Settings.",
  "The sun doesn't rise here today",
  "The sun doesn't set here today",
  "The sun's path, sunrise and sunset, the moon and the stars.",
  "This file can't be played. Choose another sound file.",
  "Times Lumeira shows",
  "Umm al-Qura, Makkah",
  "Undo mute",
  "University of Islamic Sciences, Karachi",
  "University of Tehran",
  "Use my current location",
  "Wallpaper",
  "What are the right times, and from which timetable?",
  "What should Lumeira show?",
  "What would you like to tell us?",
  "When off, only the next one shows its time",
  "When off, only the next prayer shows its time",
  "When off, your own wallpaper stays and alerts keep working",
  "You can change this any time in Settings.",
  "Your email (optional, so we can reply)",
  "Your own wallpaper shows until you plug in",
  "dayLength",
  "first quarter",
  "full moon",
  "gallery.alexandria",
  "gallery.aswan",
  "gallery.berlin",
  "gallery.borobudur",
  "gallery.istanbul",
  "gallery.japan",
  "gallery.lahore",
  "gallery.london",
  "gallery.luxor",
  "gallery.madinah",
  "gallery.makkah",
  "gallery.mansoura",
  "gallery.marrakesh",
  "gallery.netherlands",
  "gallery.newYork",
  "gallery.paris",
  "gallery.pyramids",
  "gallery.region.americasAndOceania",
  "gallery.region.arabWorld",
  "gallery.region.asia",
  "gallery.region.egypt",
  "gallery.region.europe",
  "gallery.sanFrancisco",
  "gallery.sharmElSheikh",
  "gallery.sydney",
  "gallery.tanta",
  "listSeparator",
  "new moon",
  "notification.title",
  "scrubber.now",
  "third quarter",
  "waning crescent",
  "waning gibbous",
  "waxing crescent",
  "waxing gibbous",
  "≈ Estimated: the sky here doesn't get dark enough, so a high-latitude rule is used.",
];

test('every key the pages ask for has English and Arabic with the same placeholders', () => {
  const texts = (value) => (typeof value === 'string' ? [value] : Object.values(value));
  assert.equal(ASKED.length + Object.keys(CREDIT_LICENCES).length, 181);
  for (const key of [...ASKED, ...Object.values(CREDIT_LICENCES)]) {
    assert.ok(Object.hasOwn(CATALOGUE, key), `no entry for ${key}`);
    const entry = CATALOGUE[key];
    const english = entry.en ?? key;
    assert.equal(typeof entry.ar, typeof english, `${key}: Arabic and English differ in kind`);
    if (typeof english === 'string') {
      assert.equal(placeholderSignature(entry.ar), placeholderSignature(english), `${key}: placeholders`);
    } else {
      // Plural sets: English needs one and other; Arabic all six categories.
      assert.deepEqual(Object.keys(english).sort(), ['one', 'other']);
      assert.deepEqual(Object.keys(entry.ar).sort(), ['few', 'many', 'one', 'other', 'two', 'zero']);
    }
    for (const text of [...texts(english), ...texts(entry.ar)]) {
      assert.ok(text.length > 0, `${key}: empty text`);
    }
  }
  for (const [key, entry] of Object.entries(WINDOWS_STRINGS)) {
    assert.equal(placeholderSignature(entry.ar), placeholderSignature(entry.en), `${key}: placeholders`);
  }
  assert.deepEqual(Object.keys(WINDOWS_STRINGS).length, 21);
});

test('this build names its own system, never another', () => {
  const all = [
    ...Object.entries(CATALOGUE).flatMap(([key, e]) => [e.en ?? key, e.ar]),
    ...Object.values(WINDOWS_STRINGS).flatMap((e) => [e.en, e.ar]),
  ].flatMap((v) => (typeof v === 'string' ? [v] : Object.values(v)));
  for (const text of all) {
    assert.doesNotMatch(text, /Windows|\bPC\b|Microsoft|\^ arrow/, text);
    // The recording it carries is not the Prophet's Mosque's, and no text says it is.
    assert.doesNotMatch(text, /Prophet's Mosque|المسجد النبوي/, text);
  }
  assert.equal(en("The Prophet's Mosque (Madinah)"), 'Default adhan');
  assert.equal(ar("The Prophet's Mosque (Madinah)"), 'الأذان الافتراضي');
  assert.equal(en('Same as Windows'), 'Same as system');
  assert.equal(ar('Same as Windows'), 'لغة النظام');
  assert.equal(ar('Notifications are off in System Settings. Open Settings…'), 'الإشعارات غير مفعّلة في إعدادات النظام. فتح الإعدادات…');
});

test('each method has a display name in both languages', () => {
  assert.equal(Object.keys(METHOD_NAMES).length, 14);
  assert.equal(ar(METHOD_NAMES.ummAlQura), 'تقويم أم القرى، مكة المكرمة');
  assert.equal(en(METHOD_NAMES.northAmerica), 'Islamic Society of North America');
  for (const key of Object.values(METHOD_NAMES)) {
    assert.ok(Object.hasOwn(CATALOGUE, key), key);
    assert.notEqual(ar(key), key);
  }
});
