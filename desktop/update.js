// Whether a newer version of the direct download is out: one small file on the product's
// site, read at most once a day after a successful read and remembered in local storage.
// The copy the system's packages installed is kept up to date by them and never asks.
// Nothing is downloaded here; the flyout only offers the download page.

import { SITE } from './endpoints.js';

/** The latest-version file on the product's site. */
export const LATEST_PATH = '/linux/latest.json';
/** The memory's entry in the webview's local storage. */
export const MEMORY_KEY = 'lumeira.update';
/** A successful read answers for this long. */
export const CHECK_PERIOD_MS = 24 * 60 * 60 * 1000;
/** How often the flyout asks again while the application runs. */
export const RECHECK_MS = 60 * 60 * 1000;
/** A site that has not answered by then is given up on until the next check. */
const FETCH_TIMEOUT_MS = 10_000;

/** A version's parts as numbers: "1-beta.10" → [1, 10]; a part without digits is 0. */
function versionParts(version) {
  return String(version).split('.').map((part) => {
    const digits = /^\d+/.exec(part);
    return digits ? Number(digits[0]) : 0;
  });
}

/**
 * True when version a is newer than version b, comparing their parts as numbers (0.10.0 is
 * newer than 0.9.9); a missing part counts as 0, so 1.0 and 1.0.0 are the same.
 * @param {string} a
 * @param {string} b
 * @returns {boolean}
 */
export function isNewer(a, b) {
  const x = versionParts(a);
  const y = versionParts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const [p, q] = [x[i] ?? 0, y[i] ?? 0];
    if (p !== q) return p > q;
  }
  return false;
}

/** The remembered check, or none when there is none or it cannot be read. */
function readMemory() {
  try {
    const memory = JSON.parse(globalThis.localStorage?.getItem(MEMORY_KEY) ?? 'null');
    return memory !== null && typeof memory === 'object' && !Array.isArray(memory) ? memory : null;
  } catch {
    return null;
  }
}

function keepMemory(memory) {
  try {
    globalThis.localStorage?.setItem(MEMORY_KEY, JSON.stringify(memory));
  } catch {
    // Not kept: the next check asks the site again.
  }
}

/** Whether the memory still answers at a moment: read less than a day before it. */
function isFresh(memory, now) {
  const { checkedAt } = memory;
  if (typeof checkedAt !== 'number' || !Number.isFinite(checkedAt)) return false;
  // A read stamped in the future came from a clock that was wrong; it does not answer.
  return checkedAt <= now && now - checkedAt < CHECK_PERIOD_MS;
}

/** The version the site publishes; none on any failure. */
async function latestVersion() {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), FETCH_TIMEOUT_MS);
  try {
    const response = await fetch(SITE + LATEST_PATH, {
      cache: 'no-store',
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
      signal: abort.signal,
    });
    if (!response.ok) return null;
    const file = await response.json();
    return typeof file?.version === 'string' ? file.version : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * The newer version to offer, from the memory, asking the site when the memory is missing
 * or a day old. Only the direct download asks.
 * @param {{ version: string, packaged: boolean, direct: boolean }} facts the application facts
 * @param {number} [now] milliseconds since the epoch
 * @returns {Promise<string | null>}
 */
export async function newerVersion(facts, now = Date.now()) {
  if (facts?.packaged !== false || facts?.direct !== true || typeof fetch !== 'function') return null;
  let memory = readMemory();
  if (memory === null || !isFresh(memory, now)) {
    const version = await latestVersion();
    if (version !== null) memory = { checkedAt: now, version };
  }
  if (memory === null) return null;
  keepMemory(memory);
  const { version } = memory;
  return typeof version === 'string' && isNewer(version, facts.version) ? version : null;
}
