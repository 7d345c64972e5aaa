// The render tool end to end: the reference pictures of seven cities at five moments in
// English and Arabic, left in artifacts/ for review with their contact sheet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { renderer, contactSheet, findCity, parseMoment, namedMoment, SHEET_CITIES } from '../../tools/render.mjs';

/** Width and height from a PNG's header. */
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.toString('latin1', 1, 4), 'PNG', `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('moments for the render tool: names, wall-clock times in the city\'s zone, instants', () => {
  const cairo = findCity('Cairo,EG');
  assert.equal(findCity('cairo').id, cairo.id);
  assert.equal(findCity('Tromsø,NO').location.latitude, 69.6489);
  assert.throws(() => findCity('Atlantis'), /No city called Atlantis/);
  assert.equal(parseMoment(cairo, '2025-07-01T12:00'), Date.UTC(2025, 6, 1, 9, 0), 'Cairo keeps summer time in 2025');
  assert.equal(parseMoment(cairo, '2025-07-01T12:00Z'), Date.UTC(2025, 6, 1, 12, 0));
  assert.throws(() => parseMoment(cairo, 'teatime'), /Cannot read the moment/);
  const day = ['dawn', 'noon', 'golden', 'dusk'].map((name) => namedMoment(cairo, name, '2025-03-12'));
  assert.deepEqual([...day].sort((a, b) => a - b), day, 'dawn, noon, golden hour and dusk in order');
  assert.equal(namedMoment(cairo, 'midnight', '2025-03-12'), Date.UTC(2025, 2, 11, 22, 0));
});

test('the reference pictures and their contact sheet', async () => {
  const session = await renderer();
  let result;
  try {
    result = await contactSheet(session);
  } finally {
    await session.close();
  }
  const { pictures, sheet } = result;
  assert.equal(pictures.length, SHEET_CITIES.length * 5 * 2);
  for (const p of pictures) {
    assert.deepEqual(pngSize(p.file), [1440, 900], p.file);
    // Every picture has prayer times on, so the sentence ends with the stressed label.
    const light = p.language === 'ar' ? /^(نهار|الشمس منخفضة|شفق|ليل)، / : /^(Daylight|The sun is low|Twilight|Night), /;
    assert.match(p.description, light, `${p.file}: ${p.description}`);
  }
  const noon = pictures.filter((p) => p.moment === 'noon' && p.language === 'en').map((p) => p.description);
  assert.ok(noon.every((d) => d.startsWith('Daylight, ') && d.endsWith(' Now')), noon.join(' / '));
  const midnight = pictures.filter((p) => p.moment === 'midnight').map((p) => p.description);
  assert.ok(midnight.every((d) => /^(Night|ليل)/.test(d)), midnight.join(' / '));
  assert.ok(existsSync(sheet));
  assert.deepEqual(pngSize(sheet), [10 * 368, SHEET_CITIES.length * 233]);
});
