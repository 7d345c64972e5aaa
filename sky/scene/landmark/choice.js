// Which landmark a city gets: the tables by region, by city and by country, and the
// automatic choice made from them.

/** The landmark names, in the order the automatic choice tries them. */
export const ALL_CASES = Object.freeze([
  'pyramids', 'istanbul', 'madinah', 'makkah', 'dubai', 'kualaLumpur', 'borobudur',
  'marrakesh', 'lahore', 'alexandria', 'luxor', 'aswan', 'tanta', 'mansoura',
  'sharmElSheikh', 'newYork', 'sanFrancisco', 'london', 'paris', 'berlin', 'netherlands',
  'sydney', 'japan',
]);

/** The landmarks that have art, in the order the Settings page lists them. */
export const DRAWN = Object.freeze([
  'pyramids', 'istanbul', 'london', 'madinah', 'makkah', 'borobudur', 'marrakesh', 'lahore',
  'alexandria', 'luxor', 'aswan', 'tanta', 'mansoura', 'sharmElSheikh', 'newYork',
  'sanFrancisco', 'paris', 'berlin', 'netherlands', 'sydney', 'japan',
]);

/** The drawn landmarks as the pages see them. */
export const LANDMARKS = DRAWN;

/** Landmarks whose ground is the sea. */
export const BY_WATER = Object.freeze([
  'alexandria', 'sharmElSheikh', 'istanbul', 'dubai', 'aswan', 'mansoura', 'london',
  'newYork', 'sanFrancisco', 'paris', 'netherlands', 'sydney',
]);

/** Landmarks by country code and GeoNames first-level region code. */
export const REGION_LANDMARKS = Object.freeze({
  'EG/06': 'alexandria',
  'EG/28': 'luxor',
  'EG/16': 'aswan',
  'EG/05': 'tanta',
  'EG/01': 'mansoura',
  'EG/26': 'sharmElSheikh',
  'EG/02': 'sharmElSheikh',
  'EG/11': 'pyramids',
  'EG/08': 'pyramids',
  'SA/14': 'makkah',
  'SA/05': 'madinah',
  'AE/03': 'dubai',
  'TR/34': 'istanbul',
  'PK/04': 'lahore',
  'MY/14': 'kualaLumpur',
  'MY/12': 'kualaLumpur',
  'ID/07': 'borobudur',
  'ID/10': 'borobudur',
  'MA/07': 'marrakesh',
  'US/NY': 'newYork',
  'US/CA': 'sanFrancisco',
  'GB/ENG': 'london',
  'FR/11': 'paris',
  'DE/16': 'berlin',
  'AU/02': 'sydney',
});

/** Landmarks by the GeoNames identifiers of the cities that get them. */
export const CITY_IDS = Object.freeze({
  pyramids: Object.freeze([360630, 360995]),
  istanbul: Object.freeze([745044]),
  madinah: Object.freeze([109223]),
  makkah: Object.freeze([104515]),
  dubai: Object.freeze([292223]),
  alexandria: Object.freeze([361058]),
  luxor: Object.freeze([360502]),
  aswan: Object.freeze([359792]),
  tanta: Object.freeze([347497]),
  mansoura: Object.freeze([360761]),
  sharmElSheikh: Object.freeze([349340, 361291]),
});

/** Landmarks by country code. */
export const COUNTRY_LANDMARKS = Object.freeze({
  EG: 'pyramids',
  TR: 'istanbul',
  SA: 'madinah',
  AE: 'dubai',
  MY: 'kualaLumpur',
  ID: 'borobudur',
  MA: 'marrakesh',
  DZ: 'marrakesh',
  TN: 'marrakesh',
  PK: 'lahore',
  US: 'newYork',
  GB: 'london',
  FR: 'paris',
  DE: 'berlin',
  NL: 'netherlands',
  AU: 'sydney',
  JP: 'japan',
});

/**
 * @typedef {{ latitude: number, longitude: number }} Location
 * @typedef {{ id?: number, countryCode: string, region?: string | null, location?: Location }} CityLike
 */

const has = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

/**
 * The landmarks tried for a city, in order: its region's, the first whose city list holds
 * it, its country's. The same name may come more than once.
 * @param {CityLike} city
 * @returns {string[]}
 */
export function candidates(city) {
  const out = [];
  if (city.region !== undefined && city.region !== null && city.region !== '') {
    const key = `${city.countryCode}/${city.region}`;
    if (has(REGION_LANDMARKS, key)) out.push(REGION_LANDMARKS[key]);
  }
  if (city.id !== undefined && city.id !== null) {
    const byCity = ALL_CASES.find((name) => has(CITY_IDS, name) && CITY_IDS[name].includes(city.id));
    if (byCity !== undefined) out.push(byCity);
  }
  if (has(COUNTRY_LANDMARKS, city.countryCode)) out.push(COUNTRY_LANDMARKS[city.countryCode]);
  return out;
}

/**
 * True for a landmark that has art.
 * @param {string} name
 */
export function isDrawn(name) {
  return DRAWN.includes(name);
}

/**
 * True for a landmark that stands by water (its ground is the sea).
 * @param {string} name
 */
export function standsByWater(name) {
  return BY_WATER.includes(name);
}

/**
 * The landmark the automatic choice shows for a city: its first drawn candidate, or null
 * for none (the desert).
 * @param {CityLike} city
 * @returns {string | null}
 */
export function automaticLandmark(city) {
  return candidates(city).find(isDrawn) ?? null;
}
