// Cost of loading the city catalogue at a page's start, and of the city search per keystroke
// over the whole catalogue, in Node and in Chromium (the webview's engine family the pages
// run on), typing a few names one letter at a time. Also the cost of the nearest-city scan
// and the time-zone suggestion.
//   node tools/bench/cities.mjs [--load-only] [--against CHECKOUT] [--rounds N]
// --against measures loadCities in another checkout too (its own catalogue and loader),
// taking turns with this one so that both see the same load on the machine.
import { readFileSync } from 'node:fs';
import { gzipSync, brotliCompressSync } from 'node:zlib';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { measure } from './bench.mjs';
import { cityFromRow, unpackCatalogue } from '../../sky/core/cities.js';
import { searchCities, nearestCity, suggestedCity } from '../../desktop/city.js';
import { serve, launch } from '../browser.mjs';

// Names typed letter by letter, and queries that scan the whole catalogue: no city starts
// with them, so the scan never stops early (the worst case for each query length).
const TYPED = ['Cairo', 'New York', 'القاهرة', 'São Paulo'];
const WHOLE_SCAN = ['xq', 'zzz', 'qqqqqqqq', 'ظظظ'];

function keystrokes() {
  const queries = [];
  for (const word of TYPED) for (let n = 1; n <= [...word].length; n++) queries.push([...word].slice(0, n).join(''));
  return queries;
}

/** Runs in Node or in the page: one line per query, then the worst and the median. */
async function run(measure, searchCities, nearestCity, suggestedCity, cities, where, typed, wholeScan) {
  const costs = [];
  for (const query of [...typed, ...wholeScan]) {
    costs.push(measure(`${where} searchCities ${JSON.stringify(query)}`, () => searchCities(cities, query), { rounds: 5, budgetMs: 100 }));
  }
  costs.sort((a, b) => a - b);
  const median = costs[Math.floor(costs.length / 2)];
  const worst = costs[costs.length - 1];
  measure(`${where} nearestCity`, (i) => nearestCity(cities, (i % 180) - 90, (i * 7) % 360 - 180));
  measure(`${where} suggestedCity Asia/Calcutta`, () => suggestedCity(cities, 'Asia/Calcutta'));
  return { median, worst };
}

/**
 * Runs in a fresh page: loadCities as a page calls it at its start (fetch, parse, the City
 * records, the moved ids), then the fetch and the JSON parse of the catalogue alone.
 */
async function loadOnce() {
  const { loadCities, CITIES_URL } = await import('/sky/core/cities.js');
  const t0 = performance.now();
  const cities = await loadCities();
  const load = performance.now() - t0;
  const f0 = performance.now();
  const text = await (await fetch(CITIES_URL)).text();
  const fetched = performance.now() - f0;
  const p0 = performance.now();
  JSON.parse(text);
  const parsed = performance.now() - p0;
  return { load, fetched, parsed, count: cities.length };
}

/** Each checkout's loadCities timed in a fresh page per round, the checkouts taking turns. */
async function measureLoads(browser, checkouts, rounds) {
  const page = await browser.newPage();
  const times = checkouts.map(() => ({ load: [], fetched: [], parsed: [], count: 0 }));
  // The first rounds warm the browser's own caches (the page, the module, the disk).
  for (let r = -3; r < rounds; r++) {
    for (const [i, { url }] of checkouts.entries()) {
      await page.goto(`${url}tools/bench/page.html`);
      const t = await page.evaluate(loadOnce);
      if (r < 0) continue;
      for (const key of ['load', 'fetched', 'parsed']) times[i][key].push(t[key]);
      times[i].count = t.count;
    }
  }
  await page.close();
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(`\nloadCities in a fresh Chromium page (median of ${rounds} pages; fastest in brackets):`);
  for (const [i, { name, root }] of checkouts.entries()) {
    const raw = readFileSync(`${root}/sky/data/cities.json`);
    const t = times[i];
    console.log(`  ${name}: ${t.count} cities, ${raw.length} bytes (gzip ${gzipSync(raw, { level: 9 }).length}, ` +
      `brotli ${brotliCompressSync(raw).length})`);
    console.log(`    loadCities ${ms(median(t.load))} (${ms(Math.min(...t.load))}); of which about: fetch ${ms(median(t.fetched))}, ` +
      `JSON.parse ${ms(median(t.parsed))}`);
  }
}

const { values: options } = parseArgs({ options: { 'load-only': { type: 'boolean' }, against: { type: 'string' }, rounds: { type: 'string', default: '31' } } });
const here = fileURLToPath(new URL('../..', import.meta.url));
const servers = [await serve()];
if (options.against) servers.push(await serve(resolve(options.against)));
const checkouts = servers.map((server, i) => ({
  url: server.url,
  root: i === 0 ? here : resolve(options.against),
  name: i === 0 ? 'this checkout' : options.against,
}));
const browser = await launch();
try {
  await measureLoads(browser, checkouts, Number(options.rounds));
  if (!options['load-only']) await measureSearch(browser, servers[0].url);
  // Wall-clock figures: on a busy machine they include time spent waiting for a core.
  console.log(`  load average while measuring: ${loadavg().map((v) => v.toFixed(1)).join(', ')}`);
} finally {
  await browser.close();
  for (const server of servers) await server.close();
}

async function measureSearch(browser, url) {
  const rows = unpackCatalogue(JSON.parse(readFileSync(fileURLToPath(new URL('../../sky/data/cities.json', import.meta.url)), 'utf8')));
  const cities = rows.map(cityFromRow);
  console.log(`\n${cities.length} cities`);
  const typed = keystrokes();
  const inNode = await run(measure, searchCities, nearestCity, suggestedCity, cities, 'node', typed, WHOLE_SCAN);
  const page = await browser.newPage();
  page.on('console', (message) => console.log(message.text()));
  await page.goto(`${url}tools/bench/page.html`);
  const inChromium = await page.evaluate(
    async ([runSource, typed, wholeScan]) => {
      const { measure } = await import('/tools/bench/bench.mjs');
      const { loadCities } = await import('/sky/core/cities.js');
      const finder = await import('/desktop/city.js');
      const cities = await loadCities();
      const run = (0, eval)(`(${runSource})`);
      return run(measure, finder.searchCities, finder.nearestCity, finder.suggestedCity, cities, 'chromium', typed, wholeScan);
    },
    [run.toString(), typed, WHOLE_SCAN],
  );
  await page.close();
  const ms = (v) => `${v.toFixed(3)} ms`;
  console.log(`\nsearchCities per keystroke over ${cities.length} cities (target under 5 ms in Chromium):`);
  console.log(`  node:     median ${ms(inNode.median)}, worst ${ms(inNode.worst)}`);
  console.log(`  chromium: median ${ms(inChromium.median)}, worst ${ms(inChromium.worst)}`);
}
