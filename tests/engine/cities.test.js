import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  cityFromRow, loadCities, foldName, unpackCatalogue, CITIES_URL, CATALOGUE_COLUMNS,
} from '../../sky/core/cities.js';
import { isKnownTimeZone } from '../../sky/core/time.js';
import { searchCities, suggestedCity, cityFor } from '../../desktop/city.js';
import {
  cleanArabic, readMo, readDump, dropQuarters, quarterCity, reachKm, ARABIC_SPEAKING, ENGLISH_NAMES, ARABIC_NAMES,
  NAMED, NOT_QUARTERS, packCatalogue,
} from '../../tools/make-cities.mjs';
import { ROWS } from '../pages/fixtures/cities.js';

const file = new URL('../../sky/data/cities.json', import.meta.url);
const text = readFileSync(file, 'utf8');
const rows = unpackCatalogue(JSON.parse(text));
const byId = new Map(rows.map((r) => [r[0], r]));

const decimals = (x) => (String(x).split('.')[1] ?? '').length;
const catalogue = rows.map(cityFromRow);
// The GeoNames places the catalogue was made from, with their feature codes.
const dump = readDump();

test('every row has the nine fields in their form', () => {
  assert.ok(rows.length > 7000, `${rows.length} rows`);
  for (const r of rows) {
    const where = JSON.stringify(r);
    assert.equal(r.length, 9, where);
    const [id, english, arabic, country, lat, lng, zone, population, region] = r;
    assert.ok(Number.isInteger(id) && id > 0, where);
    assert.match(english, /^[^|]+(\|[^|]+)*$/, where);
    assert.equal(typeof arabic, 'string', where);
    if (arabic !== '') {
      assert.match(arabic, /^[^|]+(\|[^|]+)*$/, where);
      // Arabic letters only: no Latin, and none of the Persian and Urdu letters.
      assert.doesNotMatch(arabic, /[A-Za-z\u067e\u0686\u0698\u06a9\u06af\u06be\u06c1\u06cc\u06d2\u200e\u200f]/, where);
    }
    assert.match(country, /^[A-Z]{2}$/, where);
    assert.ok(Number.isFinite(lat) && Math.abs(lat) <= 90 && decimals(lat) <= 4, where);
    assert.ok(Number.isFinite(lng) && Math.abs(lng) <= 180 && decimals(lng) <= 4, where);
    assert.ok(isKnownTimeZone(zone), `${where}: zone unknown to the engine`);
    // Capitals and seats GeoNames counts no people in stay, with a population of 0.
    assert.ok(Number.isInteger(population) && population >= 0, where);
    assert.equal(typeof region, 'string', where);
  }
});

test('ids are unique and rows run from the largest population down', () => {
  assert.equal(byId.size, rows.length);
  for (let i = 1; i < rows.length; i++) {
    assert.ok(rows[i - 1][7] >= rows[i][7], `row ${i}: ${rows[i - 1][1]} before ${rows[i][1]}`);
  }
  assert.equal(rows[0][1], 'Shanghai');
  assert.ok(new Set(rows.map((r) => r[3])).has('XK'));
  // No name repeats another of its row once folded as search folds it: it would find nothing new.
  for (const r of rows) {
    for (const field of [r[1], r[2]]) {
      const folded = field.split('|').filter(Boolean).map(foldName);
      assert.equal(new Set(folded).size, folded.length, JSON.stringify(r));
    }
  }
});

test('the file is the generator\'s packed form of its rows, within 500 KB', () => {
  // Packing the rows read back gives the file byte for byte: nothing lost, nothing edited by
  // hand, the same text for the same rows.
  assert.equal(packCatalogue(rows), text);
  const { columns, countryZones } = JSON.parse(text);
  assert.deepEqual(columns, CATALOGUE_COLUMNS);
  const keys = countryZones.map(([country, zone]) => `${country} ${zone}`);
  assert.deepEqual(keys, [...new Set(keys)].sort(), 'pairs sorted, each once');
  assert.deepEqual(new Set(keys), new Set(rows.map((r) => `${r[3]} ${r[6]}`)), 'every pair used');
  // The pages load the whole catalogue at start.
  assert.ok(Buffer.byteLength(text) <= 500_000, `${Buffer.byteLength(text)} bytes`);
});

test('the rows other parts of the system name are there as they name them', () => {
  const named = [
    [360630, 'Cairo', 'EG', '11'], [360995, 'Giza', 'EG', '08'], [361058, 'Alexandria', 'EG', '06'],
    [360761, 'Al Mansurah', 'EG', '01'], [347497, 'Tanta', 'EG', '05'], [360502, 'Luxor', 'EG', '28'],
    [359792, 'Aswān', 'EG', '16'], [361291, 'Hurghada', 'EG', '02'], [745044, 'Istanbul', 'TR', '34'],
    [104515, 'Makkah', 'SA', '14'], [109223, 'Madinah', 'SA', '05'], [292223, 'Dubai', 'AE', '03'],
    // The render tool's high-latitude city.
    [3133895, 'Tromsø', 'NO', '18'],
  ];
  for (const [id, name, country, region] of named) {
    const r = byId.get(id);
    assert.ok(r, `${name} ${id} missing`);
    assert.deepEqual([r[1].split('|')[0], r[3], r[8]], [name, country, region], name);
  }
  const stored = [
    [1796236, 'Shanghai', 'شانغهاي', 'CN', 31.2222, 121.4581, 'Asia/Shanghai', 24874500, '23'],
    [360630, 'Cairo', 'القاهرة', 'EG', 30.0626, 31.2497, 'Africa/Cairo', 9606916, '11'],
    [2643743, 'London', 'لندن', 'GB', 51.5085, -0.1257, 'Europe/London', 8961989, 'ENG'],
    [104515, 'Makkah|Mecca', 'مكة المكرمة|مكة', 'SA', 21.4266, 39.8256, 'Asia/Riyadh', 1578722, '14'],
    [1819729, 'Hong Kong', 'هونغ كونغ', 'HK', 22.2783, 114.1747, 'Asia/Hong_Kong', 7396076, ''],
    [13061022, 'Bandar Mahkota Cheras', '', 'MY', 3.0542, 101.7984, 'Asia/Kuala_Lumpur', 100000, '12'],
  ];
  for (const row of stored) assert.deepEqual(byId.get(row[0]), row);
  assert.equal(byId.get(109223)[1], 'Madinah|Medina');
  assert.equal(byId.get(1880252)[8], '', 'Singapore, a city state, has no region');
});

test('every capital and first-level seat is kept whatever its size, and the places the system names', () => {
  const seats = dump.filter((p) => p.code === 'PPLC' || p.code === 'PPLA');
  assert.ok(seats.length > 3000, `${seats.length} seats`);
  for (const p of seats) assert.ok(byId.has(p.id), `${p.id} ${p.name} ${p.country} (${p.code}, ${p.population})`);
  for (const { id } of NAMED) assert.ok(byId.has(id), String(id));
  // Kuwait City: 60,064 people in the city proper, the capital.
  assert.deepEqual(byId.get(285787).slice(1, 4), ['Kuwait City|Kuwait', 'مدينة الكويت|الكويت', 'KW']);
  assert.ok(rows.filter((r) => r[7] < 100_000).length > 2000);
});

test('a city quarter is left to its city when the city is there', () => {
  const place = (id, code, population, lat, lng, country = 'IQ') => ({ id, code, population, lat, lng, country });
  const basra = place(1, 'PPLA', 1_326_564, 30.5085, 47.7804);
  const oldBasra = place(2, 'PPLX', 2_015_483, 30.4937, 47.8114); // 3.4 km away, GeoNames' 2 million
  const farQuarter = place(3, 'PPLX', 150_000, 31.0, 47.7804); // 55 km out: a town of its own
  const otherCountry = place(4, 'PPLX', 150_000, 30.51, 47.79, 'KW');
  const otherQuarter = place(5, 'PPLX', 3_000_000, 30.509, 47.781); // quarters do not hold quarters
  const places = [basra, oldBasra, farQuarter, otherCountry, otherQuarter];
  assert.equal(quarterCity(oldBasra, places), basra);
  for (const q of [farQuarter, otherCountry]) assert.equal(quarterCity(q, places), undefined, String(q.id));
  const { kept, dropped } = dropQuarters(places);
  assert.deepEqual(kept.map((p) => p.id), [1, 3, 4]);
  assert.deepEqual(dropped.map((d) => [d.quarter.id, d.city.id]), [[2, 1], [5, 1]]);
  assert.ok(reachKm(1_000_000) === 10 && reachKm(4_000_000) === 20);

  // In the catalogue: Old Basra, New Mosul and Ras Beirut are gone; their cities stay.
  for (const [quarter, city] of [[388349, 99532], [99071, 99072], [268743, 276781]]) {
    assert.ok(!byId.has(quarter), String(quarter));
    assert.ok(byId.has(city), String(city));
  }
  // No quarter that stays ranks above a city that reaches it (Navi Mumbai and the other
  // municipalities GeoNames files as quarters stay below theirs).
  const inCatalogue = dump.filter((p) => byId.has(p.id));
  const rank = new Map(rows.map((r, i) => [r[0], i]));
  const quarters = inCatalogue.filter((p) => p.code === 'PPLX');
  assert.ok(quarters.length > 5 && quarters.length < 40, `${quarters.length} quarters stay`);
  for (const q of quarters) {
    const city = quarterCity(q, inCatalogue);
    if (!city) continue;
    assert.ok(NOT_QUARTERS.some((n) => n.id === q.id), `${q.name} is left to ${city.name}`);
    assert.ok(rank.get(city.id) < rank.get(q.id), `${q.name} ranks above ${city.name}`);
  }
});

test('people find their city by the name they use, in English and in Arabic', () => {
  const cases = [
    ['Kuwait', 285787], ['الكويت', 285787], ['Kuwait City', 285787],
    ['Bangalore', 1277333], ['Chittagong', 1205733], ['Marrakech', 2542997], ['Fez', 2548885],
    ['Sanaa', 71137], ["Sana'a", 71137], ['Sana’a', 71137], ['Taif', 107968], ['Ta\'if', 107968],
    ['Hodeidah', 79415], ['Jazan', 105299], ['Hail', 106281], ['Diyarbakir', 316541], ['Tromso', 3133895],
    ['Calcutta', 1275004], ['Hofuf', 109571], ['Hargeisa', 57289], ['Basra', 99532], ['Mosul', 99072],
    ['شبرا الخيمة', 349076], ['أم درمان', 365137], ['بورتسودان', 377039], ['أبها', 110690],
    ['الهفوف', 109571], ['دمياط', 358048], ['صور', 267008], ['خان يونس', 281124], ['طبرق', 81302],
    ['السيب', 288967], ['هرجيسا', 57289], ['البصره', 99532], ['كوستي', 371760],
  ];
  for (const [text, id] of cases) {
    const found = searchCities(catalogue, text);
    assert.equal(found[0]?.id, id, `${text}: ${found.map((c) => c.name).join(', ')}`);
  }
});

test('a device zone suggests the city it names', () => {
  const cases = [['Asia/Kuwait', 285787], ['Asia/Calcutta', 1275004], ['Asia/Riyadh', 108410], ['Asia/Aden', 415189]];
  for (const [zone, id] of cases) assert.equal(suggestedCity(catalogue, zone).id, id, zone);
});

test('every row in an Arabic-speaking country has an Arabic name', () => {
  const arab = rows.filter((r) => ARABIC_SPEAKING.has(r[3]));
  assert.ok(arab.length > 400, `${arab.length} rows`);
  for (const r of arab) assert.match(r[2].split('|')[0], /^[\u0621-\u064a]+( [\u0621-\u064a]+)*$/, JSON.stringify(r));
});

test('the names kept by hand are in the catalogue as written', () => {
  for (const [id, names] of [...ENGLISH_NAMES, ...ARABIC_NAMES]) {
    const r = byId.get(id);
    assert.ok(r, String(id));
    for (const name of names.split('|')) assert.ok(`${r[1]}|${r[2]}`.split('|').includes(name), `${id} ${name}`);
  }
  // The main name stays first.
  assert.equal(byId.get(1277333)[1], 'Bengaluru|Bangalore');
});

test('cityFromRow', () => {
  assert.deepEqual(cityFromRow(byId.get(104515)), {
    id: 104515,
    name: 'Makkah',
    arabicName: 'مكة المكرمة',
    englishNames: ['Makkah', 'Mecca'],
    arabicNames: ['مكة المكرمة', 'مكة'],
    countryCode: 'SA',
    region: '14',
    location: { latitude: 21.4266, longitude: 39.8256 },
    timeZone: 'Asia/Riyadh',
    population: 1578722,
  });
  const noArabic = cityFromRow(byId.get(13061022));
  assert.deepEqual(noArabic.arabicNames, []);
  assert.equal(noArabic.arabicName, 'Bandar Mahkota Cheras');
  assert.equal(cityFromRow(byId.get(1819729)).region, null);
  // Empty parts between bars are dropped.
  assert.deepEqual(cityFromRow([1, 'A||B|', '|', 'XX', 0, 0, 'Etc/UTC', 100000, 'R']).englishNames, ['A', 'B']);
});

test('loadCities reads the catalogue, and says so when it cannot', async (t) => {
  const real = globalThis.fetch;
  t.after(() => { globalThis.fetch = real; });
  const asked = [];
  globalThis.fetch = async (address) => {
    asked.push(String(address));
    return { ok: true, status: 200, json: async () => JSON.parse(text) };
  };
  const cities = await loadCities();
  assert.match(asked[0], /\/sky\/data\/cities\.json$/);
  assert.equal(asked[0], CITIES_URL);
  assert.deepEqual(cities, catalogue);
  assert.equal(cities[0].name, 'Shanghai');
  assert.equal(cities.find((c) => c.id === 360630).arabicName, 'القاهرة');

  globalThis.fetch = async () => ({ ok: false, status: 404, json: async () => [] });
  await assert.rejects(loadCities('/elsewhere.json'), { message: 'Could not read the city list (404)' });

  // A file that is not the catalogue says what is wrong with it.
  const good = JSON.parse(packCatalogue(ROWS));
  const withRow = (row) => ({ ...good, rows: [...good.rows, row] });
  const cases = [
    ['{"columns":', /^Could not read the city list \(not JSON: /],
    // The layout before the zone table: a bare array of rows.
    [JSON.stringify(ROWS), /^Could not read the city list \(its columns are not id, englishNames, /],
    [JSON.stringify({ ...good, columns: [...CATALOGUE_COLUMNS].reverse() }), /its columns are not/],
    [JSON.stringify({ ...good, countryZones: undefined }), /\(it lacks its zones or its rows\)$/],
    [JSON.stringify({ ...good, rows: {} }), /\(it lacks its zones or its rows\)$/],
    [JSON.stringify({ ...good, countryZones: [...good.countryZones, ['EG']] }), /\(countryZones\[\d+\] is \["EG"\]\)$/],
    [JSON.stringify(withRow([1, 'A', '', good.countryZones.length, 0, 0, 0, ''])), /\(rows\[26\] is \[1,"A","",\d+,0,0,0,""\]\)$/],
    [JSON.stringify(withRow([1, 'A', '', '0', 0, 0, 0, ''])), /\(rows\[26\] is /],
    [JSON.stringify(withRow([1, 'A', '', -1, 0, 0, 0, ''])), /\(rows\[26\] is /],
    [JSON.stringify(withRow([1, 'A', '', 'XX', 0, 0, 'Etc/UTC', 0, ''])), /\(rows\[26\] is /],
    [JSON.stringify(withRow(null)), /\(rows\[26\] is null\)$/],
  ];
  for (const [body, message] of cases) {
    globalThis.fetch = async (address) => (String(address).endsWith('city-moves.json')
      ? { ok: false, status: 404, json: async () => [] }
      : { ok: true, status: 200, json: async () => JSON.parse(body) });
    await assert.rejects(loadCities(), { message }, body.slice(0, 60));
  }
});

test('packed rows read back as the same cities', async (t) => {
  const packed = packCatalogue(ROWS);
  assert.deepEqual(unpackCatalogue(JSON.parse(packed)), ROWS);
  const real = globalThis.fetch;
  t.after(() => { globalThis.fetch = real; });
  globalThis.fetch = async (address) => (String(address).endsWith('city-moves.json')
    ? { ok: true, status: 200, json: async () => [[1, 360630]] }
    : { ok: true, status: 200, json: async () => JSON.parse(packed) });
  const cities = await loadCities();
  assert.deepEqual(cities, ROWS.map(cityFromRow));
  // Rows sharing a country and zone share one pair; São Paulo's and Cairo's are their own.
  const { countryZones } = JSON.parse(packed);
  assert.equal(countryZones.length, new Set(ROWS.map((r) => `${r[3]} ${r[6]}`)).size);
  assert.ok(countryZones.length < ROWS.length);
  assert.equal(cities.movedIds.get(1), 360630);
});

test('the moved ids are asked for while the catalogue is on its way', async (t) => {
  const real = globalThis.fetch;
  t.after(() => { globalThis.fetch = real; });
  const asked = [];
  let deliver;
  const catalogueArrives = new Promise((resolve) => { deliver = resolve; });
  globalThis.fetch = (address) => {
    asked.push(String(address));
    if (String(address).endsWith('city-moves.json')) return Promise.resolve({ ok: true, status: 200, json: async () => [] });
    return catalogueArrives;
  };
  const loading = loadCities();
  // Both requests are out before the catalogue answers.
  assert.deepEqual(asked.map((a) => a.split('/').pop()), ['cities.json', 'city-moves.json']);
  deliver({ ok: true, status: 200, json: async () => JSON.parse(packCatalogue(ROWS)) });
  assert.equal((await loading).length, ROWS.length);
});

test('a quarter saved before it left the catalogue opens as its city', async (t) => {
  const moves = JSON.parse(readFileSync(new URL('../../sky/data/city-moves.json', import.meta.url), 'utf8'));
  assert.ok(moves.length > 100, `${moves.length} moves`);
  for (const [quarter, city] of moves) {
    assert.ok(!byId.has(quarter), `quarter ${quarter} is still in the catalogue`);
    assert.ok(byId.has(city), `quarter ${quarter} leads to ${city}, not in the catalogue`);
  }
  const real = globalThis.fetch;
  t.after(() => { globalThis.fetch = real; });
  globalThis.fetch = async (address) => ({
    ok: true,
    status: 200,
    json: async () => (String(address).endsWith('city-moves.json') ? moves : JSON.parse(text)),
  });
  const cities = await loadCities();
  // Old Basra (Al Başrah al Qadīmah), saved by someone before, is Basra now.
  const [oldBasra, basra] = moves.find(([, city]) => byId.get(city)[1].split('|').includes('Basra'));
  assert.equal(cityFor(cities, oldBasra, 'Asia/Baghdad').id, basra);
  assert.equal(cityFor(cities, String(oldBasra), 'Asia/Baghdad').id, basra);
  // Without the list an unknown id falls back to the zone's city, as before.
  globalThis.fetch = async (address) => (String(address).endsWith('city-moves.json')
    ? { ok: false, status: 404, json: async () => [] }
    : { ok: true, status: 200, json: async () => JSON.parse(text) });
  const bare = await loadCities();
  assert.equal(cityFor(bare, oldBasra, 'Asia/Baghdad').name, 'Baghdad');
});

test('Arabic names from the sources are cleaned or refused', () => {
  const cases = [
    ['طريف\u200e\u200e', 'طريف'],
    ['باقة الغربية\u200e,', 'باقة الغربية'],
    ['سالفادور، باهيا', 'سالفادور'],
    ['هيبرون (مدينة الخليل)', 'هيبرون'],
    ['طَرَابُلُس', 'طرابلس'],
    ['میوشي', 'ميوشي'], // Persian yeh written as Arabic yeh
    ['کرنول', 'كرنول'], // keheh as kaf
    ['چمچمال', ''], // letters Arabic does not use
    ['Tārūt', ''],
    ['ولاية الجلفة', 'الجلفة'], // the province's name for its town
    ['شعبية سرت', 'سرت'],
    ['', ''],
  ];
  for (const [input, expected] of cases) assert.equal(cleanArabic(input), expected, input);
});

test('readMo reads a gettext catalogue', () => {
  // A two-message catalogue built by hand: header (empty id) and one translation.
  const strings = [['', 'h'], ['360630', 'القاهرة']];
  const enc = (s) => Buffer.from(s, 'utf8');
  const head = 28;
  const tables = head + strings.length * 16;
  let at = tables;
  const parts = [];
  const orig = [];
  const trans = [];
  for (const [k] of strings) { orig.push([enc(k).length, at]); parts.push(enc(k), Buffer.from([0])); at += enc(k).length + 1; }
  for (const [, v] of strings) { trans.push([enc(v).length, at]); parts.push(enc(v), Buffer.from([0])); at += enc(v).length + 1; }
  const header = Buffer.alloc(tables);
  header.writeUInt32LE(0x950412de, 0);
  header.writeUInt32LE(strings.length, 8);
  header.writeUInt32LE(head, 12);
  header.writeUInt32LE(head + strings.length * 8, 16);
  [...orig, ...trans].forEach(([len, off], i) => { header.writeUInt32LE(len, head + i * 8); header.writeUInt32LE(off, head + i * 8 + 4); });
  const mo = readMo(Buffer.concat([header, ...parts]));
  assert.equal(mo.get('360630'), 'القاهرة');
  assert.throws(() => readMo(Buffer.alloc(28)), /not a gettext catalogue/);
});
