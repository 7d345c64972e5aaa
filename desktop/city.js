// The city finder: the city to draw before one is chosen (from the device's time zone),
// search by name, the city nearest a position, and a city's label with its country.
// Cities are the catalogue's City records, in catalogue order (largest population first).
// The finder keeps nothing but each city's names folded for search.

import { canonicalZoneName } from '../sky/core/zones.js';
import { foldName } from '../sky/core/cities.js';
import { interfaceLanguage } from './strings.js';

// One folding rule for the catalogue's maker and the finder; the pages import it from here.
export { foldName };

// Each city's names folded once, on first search: a keystroke then only compares strings.
const foldedNames = new WeakMap();

/** A city's English names, then its Arabic names, folded for search. */
function namesOf(city) {
  let names = foldedNames.get(city);
  if (names === undefined) {
    names = [...city.englishNames, ...city.arabicNames].map(foldName);
    foldedNames.set(city, names);
  }
  return names;
}

/**
 * The canonical name of an IANA zone by the engine's own zone table, so that old and new
 * names compare equal (Asia/Calcutta and Asia/Kolkata); any other text comes back as it was.
 * @param {string} zone
 * @returns {string}
 */
export function canonicalZone(zone) {
  return canonicalZoneName(zone) ?? zone;
}

/**
 * The saved city when the catalogue still has it, else the one the time zone suggests.
 * @param {object[]} cities
 * @param {number|string|null|undefined} cityId
 * @param {string} timeZone
 * @returns {object|undefined}
 */
export function cityFor(cities, cityId, timeZone) {
  if (cityId !== null && cityId !== undefined && cityId !== '') {
    const id = Number(cityId);
    const saved = cities.find((city) => city.id === id);
    if (saved) return saved;
    // A quarter saved before it left the catalogue opens as its city.
    const movedTo = cities.movedIds?.get(id);
    const moved = movedTo === undefined ? undefined : cities.find((city) => city.id === movedTo);
    if (moved) return moved;
  }
  return suggestedCity(cities, timeZone);
}

/**
 * What a page keeps of the city it drew, so that its next start draws before it reads the
 * catalogue: the answer to one question (this build, this saved city, this device zone).
 * @param {string} version the build's version
 * @param {number|string|null|undefined} cityId the saved city
 * @param {string} zone the device's zone
 * @param {object} city what cityFor answered
 */
export function cityMemo(version, cityId, zone, city) {
  return { version, cityId: cityId ?? null, zone, city };
}

/**
 * The city a memo keeps, when it answers the same question and holds a whole City record;
 * else null (the catalogue must be read).
 * @param {unknown} memo as read back from storage
 * @param {string} version
 * @param {number|string|null|undefined} cityId
 * @param {string} zone
 * @returns {object|null}
 */
export function rememberedCity(memo, version, cityId, zone) {
  if (memo === null || typeof memo !== 'object') return null;
  if (memo.version !== version || memo.cityId !== (cityId ?? null) || memo.zone !== zone) return null;
  const c = memo.city;
  const whole = c !== null && typeof c === 'object' && Number.isInteger(c.id)
    && typeof c.name === 'string' && typeof c.arabicName === 'string'
    && Array.isArray(c.englishNames) && c.englishNames.every((n) => typeof n === 'string')
    && Array.isArray(c.arabicNames) && c.arabicNames.every((n) => typeof n === 'string')
    && typeof c.countryCode === 'string' && typeof c.timeZone === 'string'
    && (c.region === null || typeof c.region === 'string')
    && Number.isFinite(c.location?.latitude) && Number.isFinite(c.location?.longitude)
    && Number.isFinite(c.population);
  return whole ? c : null;
}

/**
 * The city a device time zone suggests: among the zone's cities (old and new zone names
 * alike), the one with the zone's own city among its names (folded as search folds them, so
 * America/Sao_Paulo names São Paulo), else the zone's largest; with no city in the zone,
 * Cairo, else the catalogue's first city.
 * @param {object[]} cities
 * @param {string} timeZone
 * @returns {object|undefined}
 */
export function suggestedCity(cities, timeZone) {
  const zone = canonicalZone(timeZone);
  const inZone = cities.filter((city) => city.timeZone === zone || canonicalZone(city.timeZone) === zone);
  // America/New_York names New York; America/Argentina/Buenos_Aires names Buenos Aires.
  const zoneCity = foldName(String(timeZone ?? '').split('/').pop().replaceAll('_', ' '));
  return (
    inZone.find((city) => zoneCity !== '' && namesOf(city).includes(zoneCity)) ??
    inZone[0] ??
    cities.find((city) => city.englishNames.includes('Cairo')) ??
    cities[0]
  );
}

/** 2 when one of the folded names begins with the query, 1 when one contains it, else 0. */
function matchOf(names, query, containsToo) {
  let found = 0;
  for (const name of names) {
    if (name.startsWith(query)) return 2;
    if (containsToo && found === 0 && name.includes(query)) found = 1;
  }
  return found;
}

/**
 * Up to `limit` cities matching a typed text, largest first: those with a name that begins
 * with the text, then (from three characters on) those with a name that contains it. The
 * scan stops once `limit` cities match at the start of a name.
 * @param {object[]} cities
 * @param {string} text
 * @param {number} [limit]
 * @returns {object[]}
 */
export function searchCities(cities, text, limit = 8) {
  const query = foldName(String(text ?? '').trim());
  if (query === '') return [];
  const containsToo = query.length > 2;
  const starts = [];
  const contains = [];
  for (const city of cities) {
    if (starts.length >= limit) break;
    const found = matchOf(namesOf(city), query, containsToo);
    if (found === 2) starts.push(city);
    else if (found === 1) contains.push(city);
  }
  return [...starts, ...contains].slice(0, limit);
}

const RADIANS = Math.PI / 180;

/**
 * The catalogue city nearest to a position, however far; undefined for an empty catalogue.
 * Compares the haversine term a = sin²(Δφ/2) + cos φ · cos φc · sin²(Δλ/2), which grows
 * with the great-circle distance, so no root or arc is needed. A tie goes to the earlier,
 * larger city.
 * @param {object[]} cities
 * @param {number} latitude degrees
 * @param {number} longitude degrees
 * @returns {object|undefined}
 */
export function nearestCity(cities, latitude, longitude) {
  const phi = latitude * RADIANS;
  const lambda = longitude * RADIANS;
  const cosPhi = Math.cos(phi);
  let best;
  let bestA = Infinity;
  for (const city of cities) {
    const phiC = city.location.latitude * RADIANS;
    const lambdaC = city.location.longitude * RADIANS;
    const a = Math.sin((phiC - phi) / 2) ** 2 + cosPhi * Math.cos(phiC) * Math.sin((lambdaC - lambda) / 2) ** 2;
    if (a < bestA) {
      bestA = a;
      best = city;
    }
  }
  return best;
}

const regionNames = new Map();

/** The CLDR territory name of a country code in a language, or the code itself. */
function countryName(countryCode, language) {
  let names = regionNames.get(language);
  if (names === undefined) {
    try {
      names = new Intl.DisplayNames([language], { type: 'region', fallback: 'none' });
    } catch {
      names = null;
    }
    regionNames.set(language, names);
  }
  try {
    return names?.of(countryCode) ?? countryCode;
  } catch {
    return countryCode;
  }
}

/**
 * A city's name with its country, as shown: "Cairo, Egypt" in English, "القاهرة، مصر" in
 * Arabic.
 * @param {object} city
 * @param {string} language
 * @returns {string}
 */
export function cityLabel(city, language) {
  if (interfaceLanguage(language) === 'ar') return `${city.arabicName}، ${countryName(city.countryCode, 'ar')}`;
  return `${city.name}, ${countryName(city.countryCode, 'en')}`;
}
