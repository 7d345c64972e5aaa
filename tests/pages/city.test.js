import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  canonicalZone, cityFor, suggestedCity, searchCities, nearestCity, cityLabel, foldName,
} from '../../desktop/city.js';
import { readFileSync } from 'node:fs';
import { cityFromRow, unpackCatalogue } from '../../sky/core/cities.js';
import { CITIES } from './fixtures/cities.js';

const names = (cities) => cities.map((city) => city.name);
const byName = (name) => CITIES.find((city) => city.name === name);

test('the fixture is in catalogue order, largest first', () => {
  for (let i = 1; i < CITIES.length; i++) assert.ok(CITIES[i - 1].population >= CITIES[i].population);
});

test('old and new zone names compare equal', () => {
  const cases = [
    ['Asia/Calcutta', 'Asia/Kolkata'],
    ['Asia/Kolkata', 'Asia/Kolkata'],
    ['America/Buenos_Aires', 'America/Argentina/Buenos_Aires'],
    ['Europe/Kiev', 'Europe/Kyiv'],
    ['UTC', 'Etc/UTC'],
    ['Mars/Olympus_Mons', 'Mars/Olympus_Mons'],
    ['', ''],
  ];
  for (const [zone, expected] of cases) assert.equal(canonicalZone(zone), expected, zone);
  assert.equal(canonicalZone(undefined), undefined);
});

test('the city a device zone suggests', () => {
  const cases = [
    // No city lists Calcutta, so the zone's largest city, though the catalogue says Kolkata.
    ['Asia/Calcutta', 'Mumbai'],
    // The zone's own city wins over a larger one in the same zone.
    ['Asia/Kolkata', 'Kolkata'],
    ['Africa/Johannesburg', 'Johannesburg'],
    ['America/Argentina/Buenos_Aires', 'Buenos Aires'],
    ['America/Buenos_Aires', 'Buenos Aires'],
    ['America/Argentina/Cordoba', 'Córdoba'],
    // Names compare folded: Sao_Paulo names São Paulo.
    ['America/Sao_Paulo', 'São Paulo'],
    ['America/Los_Angeles', 'San Diego'],
    // A zone without catalogue cities, an unknown zone and no zone at all give Cairo.
    ['Etc/UTC', 'Cairo'],
    ['UTC', 'Cairo'],
    ['Europe/Oslo', 'Cairo'],
    ['Mars/Olympus_Mons', 'Cairo'],
    [undefined, 'Cairo'],
  ];
  for (const [zone, expected] of cases) assert.equal(suggestedCity(CITIES, zone)?.name, expected, String(zone));
  // A catalogue that still writes a zone's old name is found from the new one.
  const oldNames = CITIES.map((city) => (city.timeZone === 'Asia/Kolkata' ? { ...city, timeZone: 'Asia/Calcutta' } : city));
  assert.equal(suggestedCity(oldNames, 'Asia/Kolkata').name, 'Kolkata');
  // Folded, the zone's own city wins over a larger city moved into its zone.
  const cordoba = [{ ...byName('Buenos Aires'), timeZone: 'America/Argentina/Cordoba' }, byName('Córdoba')];
  assert.equal(suggestedCity(cordoba, 'America/Argentina/Cordoba').name, 'Córdoba');
  // Without Cairo the catalogue's first city; an empty catalogue gives nothing.
  const withoutCairo = CITIES.filter((city) => city.name !== 'Cairo');
  assert.equal(suggestedCity(withoutCairo, 'Etc/UTC').name, 'Shanghai');
  assert.equal(suggestedCity([], 'Etc/UTC'), undefined);
});

test('the saved city, else the suggestion', () => {
  const cases = [
    [360630, 'Asia/Kolkata', 'Cairo'],
    ['104515', 'Asia/Kolkata', 'Makkah'],
    // A saved identifier the catalogue no longer has falls back to the zone's suggestion.
    [999999999, 'Asia/Kolkata', 'Kolkata'],
    ['not a number', 'Asia/Kolkata', 'Kolkata'],
    [null, 'Africa/Johannesburg', 'Johannesburg'],
    [undefined, 'Etc/UTC', 'Cairo'],
    ['', 'Asia/Calcutta', 'Mumbai'],
  ];
  for (const [id, zone, expected] of cases) assert.equal(cityFor(CITIES, id, zone).name, expected, `${id} ${zone}`);
});

test('folding names and queries', () => {
  const cases = [
    ['São Paulo', 'sao paulo'],
    ['CÓRDOBA', 'cordoba'],
    ['Ａｂｃ', 'abc'],
    ['القاهرة', 'القاهره'],
    ['الإسكندرية', 'الاسكندريه'],
    ['آسفي', 'اسفي'],
    ['أبو ظبي', 'ابو ظبي'],
    ['مُصطفى', 'مصطفي'],
    ['القَاهِرَة', 'القاهره'],
    ['رحمٰن', 'رحمن'],
    // Letters whose mark does not decompose, apostrophes and hyphens.
    ['Diyarbakır', 'diyarbakir'],
    ['Łódź', 'lodz'],
    ['Tromsø', 'tromso'],
    ['Straße', 'strasse'],
    ['Şǝki', 'seki'],
    ['Ta’if', 'taif'],
    ["Sana'a", 'sanaa'],
    ['Al ‘Āshir min Ramaḑān', 'al ashir min ramadan'],
    ['Rostov-na-Donu', 'rostov na donu'],
    ['ٱلكويت', 'الكويت'],
    ['کرمانشاه', 'كرمانشاه'],
  ];
  for (const [text, expected] of cases) assert.equal(foldName(text), expected, text);
});

test('search by name', () => {
  const cases = [
    // One and two letters: prefix matches only (Hong Kong and Makkah contain a k).
    ['k', 8, ['Kolkata']],
    ['sa', 20, ['São Paulo', 'Santiago', 'Santo Domingo', 'Sanaa', 'San Antonio', 'San Diego', 'San Jose', 'San Francisco', 'San Luis Potosí', 'San Salvador']],
    // Three letters: names containing the query too, after every prefix match.
    ['san', 20, ['Santiago', 'Santo Domingo', 'Sanaa', 'San Antonio', 'San Diego', 'San Jose', 'San Francisco', 'San Luis Potosí', 'San Salvador', 'Busan']],
    // The scan stops at eight prefix matches: larger Busan never comes in.
    ['san', 8, ['Santiago', 'Santo Domingo', 'Sanaa', 'San Antonio', 'San Diego', 'San Jose', 'San Francisco', 'San Luis Potosí']],
    ['ban', 8, ['Bandar Mahkota Cheras']],
    ['ong', 8, ['Hong Kong']],
    // Trailing and leading spaces do not count; nothing but spaces finds nothing.
    ['cairo   ', 8, ['Cairo']],
    ['  Cairo', 8, ['Cairo']],
    ['   ', 8, []],
    ['', 8, []],
    // Accents, case and every English name.
    ['sao', 8, ['São Paulo']],
    ['CORDOBA', 8, ['Córdoba']],
    ['mecca', 8, ['Makkah']],
    ['Makkah', 8, ['Makkah']],
    // Arabic without hamza, vowel marks or taa marbuta.
    ['القاهره', 8, ['Cairo']],
    ['القَاهِرَة', 8, ['Cairo']],
    ['مكه', 8, ['Makkah']],
    ['اسكندرية', 8, ['Alexandria']],
    ['قرطبة ', 8, ['Córdoba']],
    ['zzz', 8, []],
  ];
  for (const [text, limit, expected] of cases) {
    assert.deepEqual(names(searchCities(CITIES, text, limit)), expected, JSON.stringify(text));
  }
  assert.equal(searchCities(CITIES, 's').length, 8);
  assert.deepEqual(searchCities([], 'cairo'), []);
});

// Great-circle distance by the spherical law of cosines: an independent check of the
// haversine comparison.
function distance(a, latitude, longitude) {
  const r = Math.PI / 180;
  const cos = Math.sin(latitude * r) * Math.sin(a.location.latitude * r) +
    Math.cos(latitude * r) * Math.cos(a.location.latitude * r) * Math.cos((a.location.longitude - longitude) * r);
  return Math.acos(Math.min(1, Math.max(-1, cos)));
}

test('the nearest city', () => {
  const cases = [
    [30.05, 31.23, 'Cairo'],
    [21.42, 39.83, 'Makkah'],
    // The open ocean still gets a city: mid-Atlantic, the southern Indian Ocean, Point Nemo.
    [0, -30, 'São Paulo'],
    [-40, 80, null],
    [-48.8767, -123.3933, null],
    // Across the antimeridian and at the poles.
    [37.7, 179.9, null],
    [90, 0, null],
    [-90, 0, null],
  ];
  for (const [latitude, longitude, expected] of cases) {
    const found = nearestCity(CITIES, latitude, longitude);
    const truth = CITIES.reduce((best, city) => (distance(city, latitude, longitude) < distance(best, latitude, longitude) ? city : best));
    assert.equal(found, truth, `${latitude}, ${longitude}`);
    if (expected) assert.equal(found.name, expected);
  }
  // On a tie the earlier, larger city wins.
  const twin = { ...byName('Kolkata'), id: 1, name: 'Twin' };
  assert.equal(nearestCity([byName('Kolkata'), twin], 22.5, 88.3).name, 'Kolkata');
  assert.equal(nearestCity([], 0, 0), undefined);
});

test('a city label with its country', () => {
  const cases = [
    ['Cairo', 'en', 'Cairo, Egypt'],
    ['Cairo', 'ar', 'القاهرة، مصر'],
    ['Makkah', 'en', 'Makkah, Saudi Arabia'],
    ['Makkah', 'ar', 'مكة المكرمة، المملكة العربية السعودية'],
    // No Arabic name: the English one, with the Arabic country.
    ['San Luis Potosí', 'ar', 'San Luis Potosí، المكسيك'],
    ['London', 'ar', 'لندن، المملكة المتحدة'],
  ];
  for (const [name, language, expected] of cases) assert.equal(cityLabel(byName(name), language), expected);
  // A code without a territory name shows the code.
  assert.equal(cityLabel({ ...byName('Cairo'), countryCode: 'AA' }, 'en'), 'Cairo, AA');
  assert.equal(cityLabel({ ...byName('Cairo'), countryCode: 'XK' }, 'en'), 'Cairo, Kosovo');
});

// ---- The whole catalogue, as the pages read it. ----

const CATALOGUE = unpackCatalogue(JSON.parse(readFileSync(new URL('../../sky/data/cities.json', import.meta.url), 'utf8'))).map(cityFromRow);

test('suggestions over the whole catalogue', () => {
  const cases = [
    // The catalogue lists Calcutta among Kolkata's names.
    ['Asia/Calcutta', 'Kolkata'],
    ['Asia/Kolkata', 'Kolkata'],
    ['America/Argentina/Buenos_Aires', 'Buenos Aires'],
    ['America/Buenos_Aires', 'Buenos Aires'],
    ['Etc/UTC', 'Cairo'],
    ['Europe/Kiev', 'Kyiv'],
    ['Asia/Saigon', 'Ho Chi Minh City'],
    ['Europe/London', 'London'],
    ['Asia/Riyadh', 'Riyadh'],
  ];
  for (const [zone, expected] of cases) assert.equal(suggestedCity(CATALOGUE, zone).name, expected, zone);
  // Every zone of the catalogue suggests one of its own cities; every id finds its city.
  for (const zone of new Set(CATALOGUE.map((city) => city.timeZone))) {
    assert.equal(canonicalZone(suggestedCity(CATALOGUE, zone).timeZone), canonicalZone(zone), zone);
  }
  for (const city of CATALOGUE) assert.equal(cityFor(CATALOGUE, city.id, 'Etc/UTC'), city);
});

test('search over the whole catalogue', () => {
  const cases = [
    ['cairo  ', ['Cairo', 'New Cairo']],
    ['القاهره', ['Cairo', 'New Cairo']],
    ['mecca', ['Makkah']],
    ['مكه', ['Makkah']],
    ['sao paulo', ['São Paulo']],
    ['   ', []],
    ['zzz', []],
  ];
  for (const [text, expected] of cases) assert.deepEqual(names(searchCities(CATALOGUE, text)), expected, text);
  // Whatever the query: at most eight, each matching, prefix matches first and in catalogue
  // order, contains-matches only from three characters.
  const folded = (city) => [...city.englishNames, ...city.arabicNames].map(foldName);
  for (const text of ['k', 'ka', 'kar', 'ista', 'new y', 'a', 'ال', 'الق', 'jed', 'جده', 'é', 'ab ']) {
    const query = foldName(text.trim());
    const found = searchCities(CATALOGUE, text);
    const kinds = found.map((city) => (folded(city).some((n) => n.startsWith(query)) ? 2 : folded(city).some((n) => n.includes(query)) ? 1 : 0));
    assert.ok(found.length > 0 && found.length <= 8, text);
    assert.ok(kinds.every((kind) => kind > 0), text);
    if (query.length <= 2) assert.ok(kinds.every((kind) => kind === 2), text);
    assert.deepEqual(kinds, [...kinds].sort((a, b) => b - a), text);
    const starts = found.filter((_, i) => kinds[i] === 2).map((city) => CATALOGUE.indexOf(city));
    assert.deepEqual(starts, [...starts].sort((a, b) => a - b), text);
    // Eight prefix matches found early are the first eight in the catalogue.
    const allStarts = CATALOGUE.filter((city) => folded(city).some((n) => n.startsWith(query)));
    if (allStarts.length >= 8) assert.deepEqual(found, allStarts.slice(0, 8), text);
  }
});

test('nearest city and labels over the whole catalogue', () => {
  // The open ocean: mid-Atlantic, the far south Pacific, the southern Indian Ocean, a pole.
  for (const [latitude, longitude] of [[0, -30], [-48.8767, -123.3933], [-40, 80], [-90, 0]]) {
    const found = nearestCity(CATALOGUE, latitude, longitude);
    const truth = CATALOGUE.reduce((best, city) => (distance(city, latitude, longitude) < distance(best, latitude, longitude) ? city : best));
    assert.equal(found, truth);
  }
  // Every country of the catalogue has a territory name in both languages.
  for (const code of new Set(CATALOGUE.map((city) => city.countryCode))) {
    const city = { name: 'x', arabicName: 'x', countryCode: code };
    assert.notEqual(cityLabel(city, 'en'), `x, ${code}`, code);
    assert.notEqual(cityLabel(city, 'ar'), `x، ${code}`, code);
  }
});
