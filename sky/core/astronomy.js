// The one door to the astronomy library: the rest of the engine imports these names from
// here and never the library itself, so another implementation could stand in for it.
export {
  Body,
  MakeTime,
  Observer,
  Equator,
  Horizon,
  SearchAltitude,
  SearchRiseSet,
  SiderealTime,
  MoonPhase,
  Illumination,
  AngleFromSun,
  Rotation_EQJ_HOR,
} from '../vendor/astronomy.js';
