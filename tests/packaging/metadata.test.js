// The package's metadata against what it describes: the screenshots are reference
// pictures, the versions are the project's, and every bundled library and font is in the
// copyright file with its licence and pinned version.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { SHEET_CITIES, MOMENT_NAMES, findCity, referenceName } from '../../tools/render.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const LINUX = join(ROOT, 'packaging', 'linux');
const read = (...path) => readFileSync(join(...path), 'utf8');
const projectVersion = read(ROOT, 'CMakeLists.txt').match(/^project\(lumeira VERSION ([0-9.]+)/m)[1];

test('every screenshot of the metadata is a reference picture', () => {
  const metainfo = read(LINUX, 'com.lumeira.app.metainfo.xml');
  const shots = [...metainfo.matchAll(/<image[^>]*>([^<]+)<\/image>/g)].map((m) => m[1].split('/').pop());
  assert.ok(shots.length >= 3, 'a few screenshots');
  const references = new Set();
  for (const query of SHEET_CITIES) {
    const city = findCity(query);
    for (const moment of MOMENT_NAMES) {
      for (const language of ['en', 'ar']) references.add(referenceName(city.name, moment, language));
    }
  }
  for (const shot of shots) assert.ok(references.has(shot), `${shot} is no reference picture`);
  assert.equal(metainfo.match(/<screenshot type="default">/g)?.length, 1, 'one default screenshot');
});

test('the newest release, the changelog and the program are one version', () => {
  const metainfo = read(LINUX, 'com.lumeira.app.metainfo.xml');
  assert.equal(metainfo.match(/<release version="([^"]+)"/)[1], projectVersion);
  assert.equal(read(LINUX, 'changelog').match(/^lumeira \(([^)]+)\)/)[1], projectVersion);
});

test('the copyright file names every bundled package with its licence and version', () => {
  const paragraphs = read(LINUX, 'copyright').split(/\n\n/);
  const pinned = JSON.parse(read(ROOT, 'package.json')).dependencies;
  const debianName = { MIT: 'Expat', 'OFL-1.1': 'OFL-1.1' };
  for (const [name, version] of Object.entries(pinned)) {
    const { license } = JSON.parse(read(ROOT, 'node_modules', name, 'package.json'));
    const short = name.replace(/^@ibm\/plex-sans(-arabic)?$/, (_, arabic) => `IBM Plex Sans${arabic ? ' Arabic' : ''}`);
    const paragraph = paragraphs.find((p) => p.startsWith('Files:') && p.includes(short));
    assert.ok(paragraph, `${name} is not in the copyright file`);
    assert.match(paragraph, new RegExp(`^License: ${debianName[license]}$`, 'm'), `${name} (${license})`);
    assert.ok(paragraph.includes(version), `${name} ${version}: the copyright file names another version`);
    const licence = paragraphs.find((p) => p.startsWith(`License: ${debianName[license]}\n`));
    assert.ok(licence, `the text of ${debianName[license]} is missing`);
  }
  for (const [files, licence] of [['sky/data/cities.json', 'CC-BY-4.0'], ['adhan/adhan.ogg', 'GPL-2+'],
    ['sky/data/stars.js', 'public-domain']]) {
    const paragraph = paragraphs.find((p) => p.startsWith('Files:') && p.includes(files));
    assert.ok(paragraph?.includes(`License: ${licence}`), `${files} is not under ${licence}`);
  }
});
