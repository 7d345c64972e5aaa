#!/usr/bin/env node
// Draws sky frames to PNG in Chromium, through the same engine, painter and fonts as the
// application's pages, for review and for tests.
//
//   node tools/render.mjs --city Cairo --moment golden --out artifacts/cairo.png
//   node tools/render.mjs --city "London,GB" --moment 2025-06-21T21:30 --language ar \
//        --size 1920x1080 --ratio 2 --markers goldenHour --scene sea --all-times
//   node tools/render.mjs --sheet [--date 2025-03-12]   # the reference contact sheet
//   node tools/render.mjs --sizes 800x1280,2560x1080 --cities "Cairo,EG;London,GB" \
//        --moment golden --out artifacts/sizes.png    # cities by screen size, one sheet
//
// A city is an English name, optionally with ",CC" for its country; the most populous
// match is taken. A moment is a wall-clock time in the city's zone (YYYY-MM-DDTHH:MM),
// an instant with a zone (…Z or …+03:00), or one of dawn, noon, golden, dusk, midnight on
// --date (default 2025-03-12). Prayer times are on unless --no-prayer-times is given.
import { readFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { serve, launch, ROOT } from './browser.mjs';
import { cityFromRow, unpackCatalogue } from '../sky/core/cities.js';
import { fromZoned, dayOf } from '../sky/core/time.js';
import { prayerTimes, settingsForCountry } from '../sky/core/prayer.js';
import { sunDay, sunLight, eveningGoldenHour } from '../sky/core/sun.js';

export const MOMENT_NAMES = Object.freeze(['dawn', 'noon', 'golden', 'dusk', 'midnight']);
export const SHEET_CITIES = Object.freeze([
  'Cairo,EG', 'Makkah,SA', 'Istanbul,TR', 'London,GB', 'New York City,US', 'Sydney,AU', 'Tromsø,NO',
]);
const DEFAULT_DATE = '2025-03-12';
const MINUTE = 60_000;

let cities = null;

/**
 * A catalogue city by English name, with an optional ",CC" country code.
 * @param {string} query
 */
export function findCity(query) {
  cities ??= unpackCatalogue(JSON.parse(readFileSync(join(ROOT, 'sky/data/cities.json'), 'utf8'))).map(cityFromRow);
  const [name, country] = query.split(',').map((s) => s.trim().toLowerCase());
  const match = cities.find((c) => (!country || c.countryCode.toLowerCase() === country)
    && c.englishNames.some((n) => n.toLowerCase() === name));
  if (!match) throw new Error(`No city called ${query}`);
  return match;
}

/**
 * A named moment of a day in a city: dawn twenty-five minutes before sunrise, noon just after
 * Dhuhr, golden twenty minutes into the evening golden hour, dusk twenty-five minutes
 * after Maghrib, midnight at the day's start.
 */
export function namedMoment(city, name, date = DEFAULT_DATE) {
  const [year, month, day] = date.split('-').map(Number);
  const zone = city.timeZone;
  const start = fromZoned(zone, year, month, day);
  const calendarDay = dayOf(start, zone);
  const times = prayerTimes(city.location, calendarDay, settingsForCountry(city.countryCode), zone);
  const sun = sunDay(city.location, calendarDay, zone);
  switch (name) {
    case 'midnight':
      return start;
    case 'dawn':
      return (times?.sunrise ?? sun.sunrise ?? sun.noon - 6 * 3_600_000) - 25 * MINUTE;
    case 'noon':
      return (times?.dhuhr ?? sun.noon) + 5 * MINUTE;
    case 'golden': {
      const evening = eveningGoldenHour(sunLight(city.location, sun.noon), sun.noon);
      return evening ? Math.round(evening.start / MINUTE) * MINUTE + 20 * MINUTE : sun.noon + 4 * 3_600_000;
    }
    case 'dusk':
      return (times?.maghrib ?? sun.sunset ?? sun.noon + 6 * 3_600_000) + 25 * MINUTE;
    default:
      throw new Error(`Unknown moment: ${name}`);
  }
}

/** A moment from the command line, for a city. */
export function parseMoment(city, text, date = DEFAULT_DATE) {
  if (MOMENT_NAMES.includes(text)) return namedMoment(city, text, date);
  if (/[zZ]$|[+-]\d\d:\d\d$/.test(text)) return Date.parse(text);
  const m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d)$/.exec(text);
  if (!m) throw new Error(`Cannot read the moment ${text}`);
  const [, y, mo, d, h, mi] = m.map(Number);
  return fromZoned(city.timeZone, y, mo, d, h, mi);
}

/**
 * A browser session that renders frames; close() when done.
 */
export async function renderer() {
  const server = await serve();
  const browser = await launch();
  const contexts = new Map();

  async function pageFor(width, height, ratio) {
    const key = `${width}x${height}@${ratio}`;
    if (!contexts.has(key)) {
      const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio });
      const page = await context.newPage();
      page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
      await page.goto(`${server.url}tools/render/page.html`);
      await page.evaluate(() => window.fontsReady);
      contexts.set(key, page);
    }
    return contexts.get(key);
  }

  /**
   * One frame to PNG bytes.
   * @param {{ city: object, moment: number, width?: number, height?: number, ratio?: number,
   *   language?: string, showPrayerTimes?: boolean, markers?: string, showsAllTimes?: boolean,
   *   scene?: string, hour12?: boolean, compact?: boolean }} shot
   * @returns {Promise<{ png: Buffer, description: string }>}
   */
  async function render(shot) {
    const width = shot.width ?? 1440;
    const height = shot.height ?? 900;
    const page = await pageFor(width, height, shot.ratio ?? 1);
    const result = await page.evaluate(async (s) => {
      const engine = await import('/sky/index.js');
      const canvas = document.getElementById('sky');
      let words = null;
      const sky = engine.createSky(canvas, {
        city: s.city,
        moment: s.moment,
        language: s.language ?? 'en',
        showPrayerTimes: s.showPrayerTimes ?? true,
        markers: s.markers ?? undefined,
        showsAllTimes: s.showsAllTimes ?? undefined,
        scene: s.scene ?? 'automatic',
        hour12: s.hour12 ?? undefined,
        compact: s.compact ?? undefined,
        onDraw: (_, w) => { words = w; },
      });
      const frame = await sky.update({});
      return { data: canvas.toDataURL('image/png'), description: engine.describe(frame, words) };
    }, shot);
    return { png: Buffer.from(result.data.split(',')[1], 'base64'), description: result.description };
  }

  return {
    render,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

async function main() {
  const { values } = parseArgs({
    options: {
      city: { type: 'string' },
      moment: { type: 'string', default: 'noon' },
      date: { type: 'string', default: DEFAULT_DATE },
      size: { type: 'string', default: '1440x900' },
      ratio: { type: 'string', default: '1' },
      language: { type: 'string', default: 'en' },
      'no-prayer-times': { type: 'boolean', default: false },
      markers: { type: 'string' },
      'all-times': { type: 'boolean', default: false },
      scene: { type: 'string', default: 'automatic' },
      hour12: { type: 'string' },
      compact: { type: 'boolean', default: false },
      out: { type: 'string' },
      sheet: { type: 'boolean', default: false },
      sizes: { type: 'string' },
      cities: { type: 'string' },
    },
  });
  const [width, height] = values.size.split('x').map(Number);
  const session = await renderer();
  try {
    if (values.sheet) {
      await contactSheet(session, values.date, console.log);
      return;
    }
    if (values.sizes) {
      const sizes = values.sizes.split(',').map((size) => size.split('x').map(Number));
      const queries = (values.cities ?? SHEET_CITIES.join(';')).split(';').map((c) => c.trim()).filter(Boolean);
      const out = values.out ?? join(ROOT, 'artifacts', 'sizes-sheet.png');
      await sizesSheet(session, { queries, sizes, moment: values.moment, date: values.date, out }, console.log);
      return;
    }
    if (!values.city) throw new Error('Give --city (or --sheet, or --sizes)');
    const city = findCity(values.city);
    const moment = parseMoment(city, values.moment, values.date);
    const { png, description } = await session.render({
      city, moment, width, height, ratio: Number(values.ratio), language: values.language,
      showPrayerTimes: !values['no-prayer-times'], markers: values.markers,
      showsAllTimes: values['all-times'], scene: values.scene, compact: values.compact,
      hour12: values.hour12 === undefined ? undefined : values.hour12 === 'true',
    });
    const out = values.out ?? join(ROOT, 'artifacts', 'render.png');
    mkdirSync(dirname(out), { recursive: true });
    writeFileSync(out, png);
    console.log(`${out}: ${city.name}, ${new Date(moment).toISOString()}: ${description}`);
  } finally {
    await session.close();
  }
}

/**
 * The file name of a reference picture, as the contact sheet writes it and the package's
 * metadata names its screenshots.
 * @param {string} cityName the catalogue's English name
 * @param {string} moment one of MOMENT_NAMES
 * @param {string} language 'en' or 'ar'
 */
export function referenceName(cityName, moment, language) {
  return `${cityName.replace(/ø/g, 'o').replace(/\W+/g, '-').toLowerCase()}-${moment}-${language}.png`;
}

/**
 * The reference pictures: every sheet city at the five named moments, in English and
 * Arabic, each written whole to artifacts/sheet/ and laid out small on one contact sheet,
 * a row per city, English then Arabic.
 * @param {{ render: Function }} session from renderer()
 * @param {string} [date]
 * @param {(line: string) => void} [log]
 * @returns {Promise<{ pictures: Array<{ file: string, city: string, moment: string,
 *   language: string, description: string }>, sheet: string }>}
 */
export async function contactSheet(session, date = DEFAULT_DATE, log = () => {}) {
  const folder = join(ROOT, 'artifacts', 'sheet');
  mkdirSync(folder, { recursive: true });
  const pictures = [];
  for (const query of SHEET_CITIES) {
    const city = findCity(query);
    for (const language of ['en', 'ar']) {
      for (const name of MOMENT_NAMES) {
        const moment = namedMoment(city, name, date);
        const { png, description } = await session.render({ city, moment, language });
        const file = join(folder, referenceName(city.name, name, language));
        writeFileSync(file, png);
        log(`${file}: ${description}`);
        pictures.push({ file, city: city.name, moment: name, language, description });
      }
    }
  }
  const sheet = join(ROOT, 'artifacts', 'contact-sheet.png');
  const columns = MOMENT_NAMES.length * 2;
  execFileSync('montage', [
    ...pictures.map((p) => p.file),
    '-tile', `${columns}x${pictures.length / columns}`, '-geometry', '360x225+4+4', '-background', '#222', sheet,
  ]);
  log(sheet);
  return { pictures, sheet };
}

/**
 * Cities on screens of several sizes, for checking how the picture fits each shape of
 * screen: every picture written whole beside the sheet (in a folder named after it), and
 * the sheet a row per city, a column per size, each picture as tall as the others.
 * @param {{ render: Function }} session from renderer()
 * @param {{ queries: string[], sizes: number[][], moment?: string, date?: string, out: string }} what
 *   sizes as [width, height]; the moment as on the command line, in each city's zone
 * @param {(line: string) => void} [log]
 * @returns {Promise<string[]>} the pictures, row by row
 */
export async function sizesSheet(session, { queries, sizes, moment = 'golden', date = DEFAULT_DATE, out }, log = () => {}) {
  const folder = out.replace(/\.png$/, '');
  mkdirSync(folder, { recursive: true });
  const pictures = [];
  const labels = [];
  for (const query of queries) {
    const city = findCity(query);
    const instant = parseMoment(city, moment, date);
    for (const [width, height] of sizes) {
      const { png, description } = await session.render({ city, moment: instant, width, height });
      const file = join(folder, `${city.name.replace(/ø/g, 'o').replace(/\W+/g, '-').toLowerCase()}-${width}x${height}.png`);
      writeFileSync(file, png);
      log(`${file}: ${description}`);
      pictures.push(file);
      labels.push(`${city.name}  ${width} × ${height}`);
    }
  }
  execFileSync('montage', [
    ...pictures.flatMap((file, i) => ['-label', labels[i], file]),
    '-tile', `${sizes.length}x${queries.length}`, '-geometry', 'x300+6+6', '-background', '#222', '-fill', '#ddd', out,
  ]);
  log(out);
  return pictures;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.error(e.message);
    process.exit(1);
  });
}
