// Loading a scenery: each landmark's art read once per page from beside the engine, and
// the scenery a choice makes for a city.

import { automaticLandmark, isDrawn, standsByWater } from './choice.js';
import { placement, pyramidsAtDirection } from './direction.js';
import { parseArt } from './art.js';

/**
 * @typedef {import('./choice.js').CityLike} CityLike
 * @typedef {import('./art.js').ArtShape} ArtShape
 */

const loads = new Map();

/** The art's address beside the engine. */
function artUrl(name) {
  return new URL(`../../data/landmarks/${name}`, import.meta.url);
}

async function readText(url) {
  if (url.protocol === 'file:') {
    // Outside a page (tests and tools under Node) the art is read from the disk.
    const { readFile } = await import('node:fs/promises');
    return readFile(url, 'utf8');
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Could not read the landmark art (${response.status})`);
  return response.text();
}

/**
 * A drawn landmark's parsed art. Each landmark is read and parsed once per page; requests
 * made while it loads share that load. A failed load is forgotten, so a later request
 * tries again.
 * @param {string} name
 * @returns {Promise<ArtShape[]>}
 */
export function art(name) {
  if (!isDrawn(name)) return Promise.reject(new Error(`No landmark art for: ${name}`));
  let load = loads.get(name);
  if (load === undefined) {
    load = readText(artUrl(name)).then(parseArt);
    loads.set(name, load);
    load.catch(() => {
      if (loads.get(name) === load) loads.delete(name);
    });
  }
  return load;
}

/**
 * @typedef {{ kind: 'desert' | 'sea' | 'oldCity' }
 *   | { kind: 'landmark', landmark: { name: string, standsByWater: boolean },
 *       placement: 'centred' | { azimuthDegrees: number }, art: ArtShape[] }} Scenery
 */

/**
 * Loads a scenery choice for a city: 'desert', 'sea' and 'oldCity' at once; 'automatic'
 * (or an empty choice) the city's landmark; any other choice as a landmark name. A name
 * without art gives the desert.
 * @param {string | null | undefined} choice
 * @param {CityLike} city
 * @returns {Promise<Scenery>}
 */
export async function scenery(choice, city) {
  if (choice === 'desert' || choice === 'sea' || choice === 'oldCity') return { kind: choice };
  const name = !choice || choice === 'automatic' ? automaticLandmark(city) : choice;
  if (name === null || !isDrawn(name)) return { kind: 'desert' };
  const where = placement(name, city);
  const shapes = await art(name);
  return {
    kind: 'landmark',
    landmark: { name, standsByWater: standsByWater(name) },
    placement: where,
    art: where === 'centred' ? shapes : pyramidsAtDirection(shapes),
  };
}

/**
 * The scenery loader as the pages know it: the city first, the choice defaulting to the
 * automatic one.
 * @param {CityLike} city
 * @param {string} [choice]
 */
export function loadScenery(city, choice = 'automatic') {
  return scenery(choice, city);
}
