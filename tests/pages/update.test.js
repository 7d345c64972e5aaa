// The update check over real HTTP against a stand-in product site on the loopback address:
// comparing versions, asking at most once a day, and what a failed or odd answer leaves.
import { test, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeService, useEndpoints, memoryStorage, TEST_KEY } from './fixtures/service.mjs';

const site = await fakeService();
useEndpoints({ captureHost: site.origin, captureKey: TEST_KEY, site: site.origin });
const { isNewer, newerVersion, MEMORY_KEY, CHECK_PERIOD_MS } = await import('../../desktop/update.js');
after(() => site.close());

const HOUR = 3_600_000;
const NOW = Date.parse('2025-03-12T12:00:00Z');
const DIRECT = { language: 'en', version: '0.1.0', arch: 'x86_64', packaged: false, direct: true };

let storage;
let latest;
beforeEach(() => {
  storage = memoryStorage();
  globalThis.localStorage = storage;
  site.requests.length = 0;
  latest = { status: 200, body: '{"version":"0.2.0","notes":"ignored"}' };
  site.answer = () => latest;
});

const memory = () => JSON.parse(storage.getItem(MEMORY_KEY));
const remember = (value) => storage.setItem(MEMORY_KEY, typeof value === 'string' ? value : JSON.stringify(value));

test('versions compare part by part as numbers; missing parts are 0; a part reads its leading digits', () => {
  const cases = [
    ['0.2.0', '0.1.9', true],
    ['0.1.9', '0.2.0', false],
    ['0.10.0', '0.9.9', true],
    ['1.0', '1.0.0', false],
    ['1.0.0', '1.0', false],
    ['1.0.1', '1.0', true],
    ['1-beta', '1', false],
    ['1', '1-beta', false],
    ['2-rc1', '1.9', true],
    ['beta', '0.0.1', false],
    ['0.1.0', '0.1.0', false],
  ];
  for (const [a, b, newer] of cases) assert.equal(isNewer(a, b), newer, `${a} > ${b}`);
});

test('the direct copy reads the latest-version file once and offers a newer version', async () => {
  assert.equal(await newerVersion(DIRECT, NOW), '0.2.0');
  assert.equal(site.requests.length, 1);
  const [request] = site.requests;
  assert.deepEqual([request.method, request.path], ['GET', '/linux/latest.json']);
  assert.equal(request.headers.cookie, undefined);
  assert.equal(request.headers.referer, undefined);
  assert.deepEqual(memory(), { checkedAt: NOW, version: '0.2.0' });
});

test('the packaged copy never asks', async () => {
  assert.equal(await newerVersion({ ...DIRECT, packaged: true, direct: false }, NOW), null);
  remember({ checkedAt: NOW - 2 * CHECK_PERIOD_MS, version: '9.0.0' });
  assert.equal(await newerVersion({ ...DIRECT, packaged: true, direct: false }, NOW), null);
  assert.equal(site.requests.length, 0);
});

test('a memory answers for a day: 23 hours without a request, 24 hours with one', async () => {
  remember({ checkedAt: NOW - 23 * HOUR, version: '0.3.0' });
  assert.equal(await newerVersion(DIRECT, NOW), '0.3.0');
  assert.equal(site.requests.length, 0);

  remember({ checkedAt: NOW - 24 * HOUR, version: '0.3.0' });
  assert.equal(await newerVersion(DIRECT, NOW), '0.2.0');
  assert.equal(site.requests.length, 1);
  assert.deepEqual(memory(), { checkedAt: NOW, version: '0.2.0' });

  // Stamps that cannot answer: missing, not a number, from a clock that was ahead.
  for (const checkedAt of [undefined, '2025-03-12', NOW + HOUR]) {
    remember({ checkedAt, version: '0.3.0' });
    await newerVersion(DIRECT, NOW);
  }
  assert.equal(site.requests.length, 4);
});

test('the running version or an older one is not offered; after updating, the bar goes without a request', async () => {
  remember({ checkedAt: NOW - HOUR, version: '0.1.0' });
  assert.equal(await newerVersion(DIRECT, NOW), null);
  remember({ checkedAt: NOW - HOUR, version: '0.2.0' });
  assert.equal(await newerVersion(DIRECT, NOW), '0.2.0');
  assert.equal(await newerVersion({ ...DIRECT, version: '0.2.0' }, NOW), null);
  assert.equal(site.requests.length, 0);
});

test('a failed, odd or hanging answer leaves the memory as it was, and the next check asks again', async (t) => {
  const before = { checkedAt: NOW - 2 * CHECK_PERIOD_MS, version: '0.1.5' };
  const answers = [
    { status: 404, body: 'not found' },
    { status: 500, body: '{"version":"0.9.0"}' },
    { status: 200, body: '{"version":2}' },
    { status: 200, body: '{"release":"0.9.0"}' },
    { status: 200, body: 'not json' },
    { status: 200, body: '["0.9.0"]' },
    'garbage',
  ];
  for (const answer of answers) {
    latest = answer;
    remember(before);
    assert.equal(await newerVersion(DIRECT, NOW), '0.1.5', JSON.stringify(answer));
    assert.deepEqual(memory(), before, JSON.stringify(answer));
  }
  assert.equal(site.requests.length, answers.length);

  // A site that never answers is given up on; the memory answers meanwhile.
  t.mock.timers.enable({ apis: ['setTimeout'] });
  latest = 'hang';
  remember(before);
  const checking = newerVersion(DIRECT, NOW);
  while (site.requests.length === answers.length) await new Promise((resolve) => setImmediate(resolve));
  t.mock.timers.tick(10_000);
  assert.equal(await checking, '0.1.5');
  assert.deepEqual(memory(), before);
  t.mock.timers.reset();

  // With nothing remembered, a failure offers nothing and remembers nothing.
  storage.clear();
  latest = { status: 200, body: '{"version":2}' };
  assert.equal(await newerVersion(DIRECT, NOW), null);
  assert.equal(storage.getItem(MEMORY_KEY), null);
});

test('a memory that cannot be read counts as none; a refused write still offers what was read', async () => {
  for (const stored of ['{broken', '"0.2.0"', '[1]', 'null']) {
    remember(stored);
    assert.equal(await newerVersion(DIRECT, NOW), '0.2.0', stored);
  }
  assert.equal(site.requests.length, 4);
  storage.clear();
  storage.refuse = true;
  assert.equal(await newerVersion(DIRECT, NOW), '0.2.0');
  assert.equal(await newerVersion(DIRECT, NOW), '0.2.0');
  assert.equal(site.requests.length, 6, 'nothing kept: asked again');
});
