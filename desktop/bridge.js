// The one way a page reaches the native side: commands posted to the application's own
// origin, and events the native side delivers to every listening page.

const listeners = new Map();

// The native side calls this with an event's name and its JSON payload.
Object.defineProperty(globalThis, '__lumeiraEmit', {
  value(name, payload) {
    for (const handler of listeners.get(name) ?? []) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  },
});

/**
 * Calls a native command.
 * @param {string} name the command, e.g. "settings_get"
 * @param {object | Blob | ArrayBuffer | ArrayBufferView} [args] a JSON object of arguments,
 *   or raw bytes for the one upload command
 * @param {{headers?: Record<string, string>}} [options] request headers sent with raw bytes
 * @returns {Promise<any>} the command's JSON answer; rejects with the command's error text
 */
export async function invoke(name, args = {}, options = {}) {
  const raw = args instanceof Blob || args instanceof ArrayBuffer || ArrayBuffer.isView(args);
  // A Blob (a chosen File) is read into memory first: the webview hands the native side a
  // body that refers to a blob in a form it cannot read, and reading it there crashes.
  const body = raw ? (args instanceof Blob ? await args.arrayBuffer() : args) : JSON.stringify(args);
  const response = await fetch(new URL(`../ipc/${name}`, import.meta.url), {
    method: 'POST',
    headers: {
      ...(options.headers ?? {}),
      'content-type': raw ? 'application/octet-stream' : 'application/json',
    },
    body,
  });
  const text = await response.text();
  if (!response.ok) throw new Error(text);
  return JSON.parse(text);
}

/**
 * Listens to a native event; the handler receives the payload alone.
 * @param {string} name e.g. "lumeira://settings"
 * @param {(payload: any) => void} handler
 * @returns {() => void} removes the subscription
 */
export function listen(name, handler) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(handler);
  return () => listeners.get(name)?.delete(handler);
}

// ---- What every page does through the bridge ----

import { settingsForChoices } from '../sky/core/prayer.js';
import { interfaceLanguage, writingDirection } from './strings.js';

// The label faces the sky's words use. The Arabic face covers only Arabic code points, so
// it is asked for with an Arabic letter, or it would never be fetched.
const LABEL_FACES = [
  ['500 16px "IBM Plex Sans"', undefined],
  ['600 16px "IBM Plex Sans"', undefined],
  ['500 16px "IBM Plex Sans Arabic"', 'ع'],
];

/**
 * The operations every page uses, over a transport (`invoke` and `listen`) and a document.
 * This module's own exports are these over the shell's transport and the page's document;
 * tests make them over stand-ins.
 * @param {{ invoke: typeof invoke, listen: typeof listen }} transport
 * @param {() => Document} [getDocument]
 */
export function pageBridge(transport, getDocument = () => globalThis.document) {
  /**
   * Asks for the application facts and the saved settings together, narrows the language to
   * `ar` or `en`, and sets the document's language and writing direction.
   * @returns {Promise<{ config: object, settings: object }>}
   */
  async function start() {
    const [facts, settings] = await Promise.all([transport.invoke('app_config'), transport.invoke('settings_get')]);
    const language = interfaceLanguage(facts?.language);
    const root = getDocument().documentElement;
    root.lang = language;
    root.dir = writingDirection(language);
    return { config: { ...facts, language }, settings };
  }

  /**
   * Saves the given keys; every window then hears the whole new record.
   * @param {object} patch only the keys to change
   * @returns {Promise<object>} the saved record
   */
  function setSettings(patch) {
    return transport.invoke('settings_set', { patch });
  }

  /**
   * Calls the handler with the whole new settings record after every save.
   * @param {(settings: object) => void} handler
   * @returns {() => void} removes the subscription
   */
  function onSettings(handler) {
    return transport.listen('lumeira://settings', handler);
  }

  /**
   * Sets the page's title. The shell gives the window its page's title whenever the document
   * title changes, so this is also the window's title.
   * @param {string} text
   */
  function setTitle(text) {
    getDocument().title = text;
  }

  /**
   * Writes one line to the application's log; a failure is ignored.
   * @param {unknown} text
   * @returns {Promise<void>}
   */
  async function log(text) {
    try {
      await transport.invoke('log_line', { text: String(text) });
    } catch {
      // Logging never stops a page.
    }
  }

  /**
   * Loads the label faces and waits until every load has finished or failed, so the first
   * picture never draws its labels in a fallback face.
   * @returns {Promise<void>}
   */
  async function loadFonts() {
    const fonts = getDocument().fonts;
    await Promise.allSettled(LABEL_FACES.map(([font, sample]) => fonts.load(font, sample)));
  }

  return { start, setSettings, onSettings, setTitle, log, loadFonts };
}

/**
 * The engine's prayer settings for the saved settings and a city; the engine decides what
 * "automatic" means.
 * @param {object} settings the saved settings record
 * @param {{ countryCode: string }} city
 */
export function prayerSettings(settings, city) {
  return settingsForChoices(settings, city?.countryCode);
}

export const { start, setSettings, onSettings, setTitle, log, loadFonts } = pageBridge({ invoke, listen });
