// The one lookup for every word the pages show, in English or Arabic: plural forms chosen
// by CLDR category and %@ / %lld placeholders filled. Words drawn on the sky itself come
// from the sky words (sky/paint/words.js), which also give the digit conversion.

import { digits, interfaceLanguage, writingDirection } from '../sky/paint/words.js';
import { CATALOGUE } from './catalogue.js';

// The pages narrow a language with the sky's own rule, so a page and the sky behind it
// never disagree on it.
export { digits, interfaceLanguage, writingDirection };

/**
 * Texts that only the desktop build needs. Keys begin "win." and are looked up here only.
 * @type {Readonly<Record<string, {en: string, ar: string}>>}
 */
export const WINDOWS_STRINGS = Object.freeze({
  'win.open': { en: 'Open Lumeira', ar: 'فتح لوميرا' },
  'win.settingsTitle': { en: 'Lumeira Settings', ar: 'إعدادات لوميرا' },
  'win.tooltip': { en: 'Lumeira: %1$@ %2$@', ar: 'لوميرا: %1$@ %2$@' },
  'win.tooltipNow': { en: 'Lumeira: %@ now', ar: 'لوميرا: %@ الآن' },
  'win.suggested': { en: "Suggested from your computer's time zone", ar: 'مقترحة من المنطقة الزمنية لجهازك' },
  'win.tip': {
    en: "Lumeira lives in the panel, beside the clock. If you can't see its icon, look in the panel's tray or status menu.",
    ar: 'لوميرا في اللوحة بجانب الساعة. إن لم تجد أيقونته فابحث في منطقة الإشعارات أو قائمة الحالة في اللوحة.',
  },
  'win.stopHint': {
    en: "You can stop the adhan from the notification, the flyout or the icon's menu.",
    ar: 'يمكنك إيقاف الأذان من الإشعار أو من نافذة لوميرا أو من قائمة الأيقونة.',
  },
  'win.noIdentity': {
    en: "Notifications and opening at sign-in aren't available on this desktop.",
    ar: 'الإشعارات والفتح عند تسجيل الدخول غير متاحة على سطح المكتب هذا.',
  },
  'win.startupBlocked': {
    en: 'Turned off in System Settings, Startup Applications. Open Settings…',
    ar: 'متوقف من إعدادات النظام، تطبيقات بدء التشغيل. فتح الإعدادات…',
  },
  'win.updateReady': { en: 'Lumeira %@ is ready', ar: 'لوميرا %@ جاهز' },
  'win.updateGet': { en: 'Get it', ar: 'نزّله' },
  'win.fileTooBig': {
    en: 'This file is too large. Choose a sound file under 30 MB.',
    ar: 'هذا الملف كبير جدًا. اختر ملفًا صوتيًا أصغر من ٣٠ ميغابايت.',
  },
  'win.ownFile': { en: 'Your file: %@', ar: 'ملفك: %@' },
  'win.fontsCredit': {
    en: 'Fonts: IBM Plex Sans and IBM Plex Sans Arabic',
    ar: 'الخطوط: IBM Plex Sans وIBM Plex Sans Arabic',
  },
  'win.fontsLicence': { en: 'SIL Open Font Licence · IBM', ar: 'رخصة SIL للخطوط المفتوحة · IBM' },
  'win.usageService': {
    en: 'Usage and crash reports: PostHog (EU)',
    ar: 'بيانات الاستخدام وتقارير الأعطال: PostHog (أوروبا)',
  },
  'win.usageWhat': {
    en: 'Sent once a day: the app version, your city and country, the scene, prayer times on or off, the app language and the system version. Never your exact location, files or anything you type.',
    ar: 'يُرسل مرة في اليوم: إصدار التطبيق ومدينتك وبلدك والمشهد وظهور المواقيت ولغة التطبيق وإصدار النظام. لا يُرسل موقعك الدقيق ولا ملفاتك ولا ما تكتبه.',
  },
  'win.version': { en: 'Version %1$@ (%2$@)', ar: 'الإصدار %1$@ (%2$@)' },
  'win.prayerTimesCredit': { en: 'Prayer times: Adhan JavaScript', ar: 'مواقيت الصلاة: Adhan JavaScript' },
  'win.appCredit': { en: 'Application shell and webview: GTK and WebKitGTK', ar: 'واجهة التطبيق وعارض الويب: GTK وWebKitGTK' },
  'win.appLicence': {
    en: 'GNU LGPL · The GTK Team and the WebKitGTK contributors',
    ar: 'رخصة GNU LGPL · فريق GTK والمساهمون في WebKitGTK',
  },
});

/** Each prayer-time calculation method's display name, as a catalogue key. */
export const METHOD_NAMES = Object.freeze({
  muslimWorldLeague: 'Muslim World League',
  egyptian: 'Egyptian General Authority of Survey',
  karachi: 'University of Islamic Sciences, Karachi',
  ummAlQura: 'Umm al-Qura, Makkah',
  dubai: 'Dubai (UAE)',
  moonsightingCommittee: 'Moonsighting Committee',
  northAmerica: 'Islamic Society of North America',
  kuwait: 'Kuwait',
  qatar: 'Qatar',
  singapore: 'Singapore (MUIS)',
  tehran: 'University of Tehran',
  turkey: 'Diyanet (Turkey)',
  kemenag: 'Kemenag (Indonesia)',
  jakim: 'JAKIM (Malaysia)',
});

// CLDR plural rules, made once and shared by every lookup.
const PLURAL_RULES = { en: new Intl.PluralRules('en'), ar: new Intl.PluralRules('ar') };

// %@, %lld, %ld, %d, each optionally numbered as %1$@ or %2$lld.
const PLACEHOLDER = /%(?:(\d+)\$)?(@|lld|ld|d)/g;

/**
 * Places values into a text's placeholders. Unnumbered placeholders take the values in
 * order (only they move the counter); numbered ones take the value at their position,
 * counted from 1. Missing text values give nothing, missing numbers 0; numbers are written
 * in the language's digits, text values exactly as passed.
 * @param {string} text
 * @param {unknown[]} values
 * @param {string} language
 * @returns {string}
 */
export function fill(text, values = [], language = 'en') {
  let next = 0;
  return String(text).replace(PLACEHOLDER, (_, position, type) => {
    const index = position === undefined ? next++ : Number(position) - 1;
    const value = values[index];
    if (type === '@') return value === undefined || value === null ? '' : String(value);
    return digits(value === undefined || value === null ? '0' : String(value), language);
  });
}

function pluralText(set, values, language) {
  const count = values.find((v) => typeof v === 'number') ?? 0;
  const category = PLURAL_RULES[language].select(count);
  return Object.hasOwn(set, category) ? set[category] : set.other;
}

/**
 * The lookup for one language: `ar` for Arabic, English for anything else. A key beginning
 * "win." is looked up in WINDOWS_STRINGS only, any other key in the catalogue only.
 * @param {string} language
 * @param {object} [catalogue] the catalogue table; tests pass their own
 * @returns {(key: string, ...values: unknown[]) => string}
 */
export function makeT(language, catalogue = CATALOGUE) {
  const lang = interfaceLanguage(language);
  return function t(key, ...values) {
    const table = String(key).startsWith('win.') ? WINDOWS_STRINGS : catalogue;
    const entry = Object.hasOwn(table, key) ? table[key] : undefined;
    let value = entry?.[lang] ?? entry?.en ?? key;
    if (typeof value === 'object') value = pluralText(value, values, lang) ?? key;
    return fill(value, values, lang);
  };
}
