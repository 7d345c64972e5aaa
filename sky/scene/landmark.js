// What stands on the horizon, one concern to a module: which landmark a city gets
// (choice), where it stands (direction), the art's text format (art), loading a scenery
// (load), its colours under the sky (colours) and the shapes drawn (shapes).

export * from './landmark/choice.js';
export * from './landmark/direction.js';
export * from './landmark/art.js';
export * from './landmark/load.js';
export * from './landmark/colours.js';
export * from './landmark/shapes.js';
