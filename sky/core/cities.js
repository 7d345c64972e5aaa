// The city catalogue: data/cities.json beside the engine, one row per city, largest first
// (made by tools/make-cities.mjs from GeoNames). Rows are trusted as written; the city
// check of the front door refuses a bad position or zone when a city is drawn.
//
// The file is one JSON object: its columns by name, a table of [country, time zone] pairs,
// and the rows, each naming its pair by its place in the table. Nearly every zone lies in
// one country, so the pair costs a row a number of one to three digits where the country
// and the zone written out took twenty on average.

/**
 * @typedef {{ latitude: number, longitude: number }} Location
 * @typedef {{
 *   id: number, name: string, arabicName: string, englishNames: string[], arabicNames: string[],
 *   countryCode: string, region: string | null, location: Location, timeZone: string, population: number
 * }} City
 * @typedef {[number, string, string, string, number, number, string, number, string]} CityRow
 *   id, English names, Arabic names, country, latitude, longitude, zone, population, region
 * @typedef {{ columns: string[], countryZones: [string, string][], rows: any[][] }} Catalogue
 */

/** Where the engine's own catalogue is served, beside the engine. */
export const CITIES_URL = new URL('../data/cities.json', import.meta.url).href;

/** The columns of a row of the catalogue file, in order. */
export const CATALOGUE_COLUMNS = Object.freeze([
  'id', 'englishNames', 'arabicNames', 'countryZone', 'latitude', 'longitude', 'population', 'region',
]);

const unreadable = (why) => new Error(`Could not read the city list (${why})`);

/**
 * Each row of a parsed catalogue file handed to `make` as the nine fields of a CityRow, its
 * country and zone written out; a file of another layout, or a row naming no pair of the
 * table, is refused with the reason. Rows are read by index, not destructured: the pages
 * read the catalogue once, at start, before the engine's code is optimised, and
 * destructuring walks each row through the iteration protocol.
 * @template T
 * @param {Catalogue} catalogue
 * @param {(...fields: CityRow) => T} make
 * @returns {T[]}
 */
function readCatalogue(catalogue, make) {
  const { columns, countryZones, rows } = catalogue ?? {};
  if (!Array.isArray(columns) || columns.join() !== CATALOGUE_COLUMNS.join()) {
    throw unreadable(`its columns are not ${CATALOGUE_COLUMNS.join(', ')}`);
  }
  if (!Array.isArray(countryZones) || !Array.isArray(rows)) throw unreadable('it lacks its zones or its rows');
  countryZones.forEach((pair, i) => {
    if (!Array.isArray(pair) || pair.length !== 2 || pair.some((p) => typeof p !== 'string')) {
      throw unreadable(`countryZones[${i}] is ${JSON.stringify(pair)}`);
    }
  });
  // The indices follow CATALOGUE_COLUMNS; 3 is the country and zone pair.
  return rows.map((row, i) => {
    const pair = Array.isArray(row) && row.length === CATALOGUE_COLUMNS.length && Number.isInteger(row[3]) ? countryZones[row[3]] : undefined;
    if (pair === undefined) throw unreadable(`rows[${i}] is ${JSON.stringify(row)}`);
    return make(row[0], row[1], row[2], pair[0], row[4], row[5], pair[1], row[6], row[7]);
  });
}

/**
 * The catalogue file's rows as CityRows, each with its country and zone written out; a file
 * of another layout, or a row naming no pair of the table, is refused with the reason.
 * @param {Catalogue} catalogue the parsed file
 * @returns {CityRow[]}
 */
export function unpackCatalogue(catalogue) {
  return readCatalogue(catalogue, (...fields) => fields);
}

const names = (field) => field.split('|').filter((n) => n !== '');

/** A City from the fields of its row. */
function makeCity(id, english, arabic, countryCode, latitude, longitude, timeZone, population, region) {
  const englishNames = names(english);
  const arabicNames = names(arabic);
  return {
    id,
    name: englishNames[0],
    arabicName: arabicNames[0] ?? englishNames[0],
    englishNames,
    arabicNames,
    countryCode,
    region: region === '' ? null : region,
    location: { latitude, longitude },
    timeZone,
    population,
  };
}

/**
 * One catalogue row as a City.
 * @param {CityRow} row
 * @returns {City}
 */
export function cityFromRow(row) {
  return makeCity(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]);
}

const ASCII = /^[\x00-\x7f]*$/;
// Latin accents and other combining marks; Arabic vowel marks, hamza above and below,
// maddah; the superscript alef.
const MARKS = /[\u0300-\u036f\u064b-\u065f\u0670]/g;
// Apostrophes, and the half rings and turned commas that transliteration writes for ayn and
// hamza, are left out: one source writes "Sana'a", another "Sanaa", a third "Ta’if".
const APOSTROPHES = /['`\u00b4\u2018\u2019\u02b9\u02bb\u02bc\u02be\u02bf]/g;
// Hyphens and dashes read as spaces: "Rostov-na-Donu" and "rostov na donu".
const HYPHENS = /[-\u2010-\u2015]/g;
// Letters whose mark is drawn into the letter, so that decomposition leaves them whole, and
// Arabic letters written otherwise in Persian and Urdu, the alef wasla and the tatweel.
const PLAIN = new Map([
  ['ı', 'i'], ['ł', 'l'], ['ø', 'o'], ['đ', 'd'], ['ð', 'd'], ['ħ', 'h'], ['ŧ', 't'], ['ƚ', 'l'],
  ['ß', 'ss'], ['æ', 'ae'], ['œ', 'oe'], ['þ', 'th'], ['ə', 'e'], ['ǝ', 'e'],
  ['ة', 'ه'], ['ى', 'ي'], ['ی', 'ي'], ['ک', 'ك'], ['ٱ', 'ا'], ['ـ', ''],
]);
const NOT_PLAIN = new RegExp(`[${[...PLAIN.keys()].join('')}]`, 'g');

/**
 * A name or query folded for search: lower case, compatibility decomposition, marks removed,
 * apostrophes left out, hyphens read as spaces, the letters that do not decompose (ı, ł, ø,
 * ß…) and the alef forms, taa marbuta and alef maksura written plainly. So "sao" finds
 * "São", "diyarbakir" finds "Diyarbakır", "taif" finds "Ta’if" and "القاهره" finds "القاهرة".
 * @param {string} text
 * @returns {string}
 */
export function foldName(text) {
  let folded = text.toLowerCase();
  // Plain ASCII needs no decomposition, which is the costly step.
  if (!ASCII.test(folded)) {
    // Decomposition splits أ, إ and آ into ا and a hamza or maddah mark, which goes with the
    // other marks; ة and ى do not decompose.
    folded = folded.normalize('NFKD').replace(MARKS, '').replace(NOT_PLAIN, (c) => PLAIN.get(c));
  }
  return folded.replace(APOSTROPHES, '').replace(HYPHENS, ' ').replace(/\s{2,}/g, ' ');
}

/**
 * Every city of the catalogue, in file order.
 * @param {string | URL} [address] the catalogue's address; the engine's own copy by default
 * @returns {Promise<City[]>}
 */
export async function loadCities(address = CITIES_URL) {
  const loading = fetch(address);
  // Fetched alongside the catalogue, so that a page waits for one round trip, not two.
  const moves = movedIds(address);
  const response = await loading;
  if (!response.ok) throw new Error(`Could not read the city list (${response.status})`);
  let catalogue;
  try {
    catalogue = await response.json();
  } catch (e) {
    throw unreadable(`not JSON: ${e.message}`);
  }
  const cities = readCatalogue(catalogue, makeCity);
  Object.defineProperty(cities, 'movedIds', { value: await moves });
  return cities;
}

/**
 * Places that left the catalogue for the city they lie in (a quarter), beside the catalogue:
 * an id saved before leads to that city. Without the list, such an id finds nothing, as any
 * unknown id.
 * @param {string | URL} address the catalogue's address
 * @returns {Promise<Map<number, number>>}
 */
async function movedIds(address) {
  try {
    const moved = await fetch(new URL('city-moves.json', address));
    const moves = moved.ok ? await moved.json() : [];
    return new Map(Array.isArray(moves) ? moves.filter((m) => Array.isArray(m) && m.length === 2) : []);
  } catch {
    return new Map();
  }
}
