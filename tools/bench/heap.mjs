// What the live sky's page holds as the minutes pass: the wallpaper page at 1920 × 1080 in
// Cairo, with a stand-in native side that answers the page's commands as the page tests do,
// on a fake clock moved one minute at a time (each minute a repaint) across the prayer times,
// sunset, the night, midnight and sunrise. After each step, with the garbage collected, it
// prints what the page holds, so that a page that keeps something per paint shows counts
// that climb from step to step, and one that keeps nothing shows them flat.
//
// In Chromium (Debian's, driven through the DevTools protocol; software drawing):
// - the JavaScript heap in use, the DOM counters, the timers waiting on Playwright's clock
//   and the event listeners on the window, the document, its fonts and the canvas;
// - the canvases, contexts, images, gradients and paths alive (counted by their prototypes);
// - the renderer's resident, proportional and private dirty memory (/proc);
// - from a heap snapshot, the constructors (closures by name, arrays and strings as groups)
//   whose count grew most from the first step to the last, with their retained size.
// In WebKitGTK 4.1 (what the application runs; drawing as it chooses, in an Xvfb display):
// - the JavaScript heap (size, objects, memory outside it), the system allocator's bytes in
//   use, the web process's resident and private dirty memory, and the JavaScript object
//   kinds whose count grew most. A small web process extension, built at run time with gcc
//   from the WebKit development headers, gives the page a full garbage collection and these
//   statistics, which WebKit otherwise keeps to itself; the system allocator is also asked to
//   hand freed memory back, so the resident figures show what is held.
//
//   node tools/bench/heap.mjs [--engine chromium|webkit] [--minutes 10,100,500,1000] [--top 15]
//                             [--start 2025-03-12T12:00Z] [--scene automatic] [--ratio 1]
// Each step's figures are for the page after that many repaints; the process figures
// include what the browser's own tooling keeps (in Chromium, the DevTools network records of
// every command, about 300 bytes each).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve, launch } from '../browser.mjs';

const MIN = 60_000;
/** How long, in real time, the WebKit page rests before each measurement. */
const SETTLE_MS = 5000;

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const ENGINE = option('engine', 'chromium');
const STEPS = option('minutes', '10,100,500,1000').split(',').map(Number);
const TOP = Number(option('top', '15'));
// 14:00 in Cairo: Asr, sunset, Maghrib, Isha, the night's stars, midnight, Fajr and sunrise
// all fall in the first 1000 minutes.
const START = Date.parse(option('start', '2025-03-12T12:00Z'));
const WIDTH = 1920;
const HEIGHT = 1080;
const RATIO = Number(option('ratio', '1'));
const SCENE = option('scene', 'automatic');

const SETTINGS = {
  onboarded: true, language: 'system', cityId: 360630, showPrayerTimes: true, scene: SCENE,
  markers: 'prayerTimes', showsAllTimes: true, method: 'automatic', asrSchool: 'standard',
  hijriAdjustmentDays: 0, notificationsOn: true, adhan: 'madinah', adhanFileName: null, muteUntilMs: null,
  showsWallpaper: true, pauseOnBattery: false, shareUsage: true, installId: '0123456789abcdef0123456789abcdef',
  lastSnapshotDay: '', menuOpens: 0,
  reported: { scene: SCENE, prayer_times: 'on', method: 'automatic', adhan: 'madinah' },
};
const CONFIG = { language: 'en', version: '0.1.0', windowsBuild: null, arch: 'x86_64', packaged: false, direct: true };

const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- the stand-in native side ----

/**
 * The repository's files, and the page's commands at /ipc/<name> answered as the page tests
 * answer them: the facts, the settings record, and a settings store that merges a patch.
 * `opened` settles once the page has said it is ready (or that it could not draw).
 */
async function standIn() {
  const files = await serve();
  const calls = new Map();
  let settings = { ...SETTINGS };
  let ready;
  const opened = new Promise((resolve) => { ready = resolve; });
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    if (path.startsWith('/ipc/')) {
      let body = '';
      for await (const chunk of request) body += chunk;
      const name = path.slice('/ipc/'.length);
      const args = JSON.parse(body || '{}');
      calls.set(name, (calls.get(name) ?? 0) + 1);
      let answer = null;
      if (name === 'app_config') answer = CONFIG;
      if (name === 'settings_get') answer = settings;
      if (name === 'settings_set') answer = settings = { ...settings, ...args.patch };
      if (name === 'sky_ready') ready(null);
      if (name === 'log_line' && /not drawn/.test(args.text)) ready(new Error(args.text));
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify(answer));
      return;
    }
    const file = await fetch(files.url + request.url.slice(1));
    response.writeHead(file.status, {
      'content-type': file.headers.get('content-type') ?? 'application/octet-stream',
      'cache-control': 'no-store',
    });
    response.end(Buffer.from(await file.arrayBuffer()));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/desktop/wallpaper.html`,
    calls,
    opened,
    close: async () => {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      await files.close();
    },
  };
}

/** Resident, proportional and private dirty memory of a process, in bytes; null when gone. */
function processMemory(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => 1024 * Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? NaN);
    return { rss: field('Rss'), pss: field('Pss'), privateDirty: field('Private_Dirty') };
  } catch {
    return null;
  }
}

/** The children of a process, with their command names. */
function childrenOf(parent) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) !== parent) continue;
      out.push({ pid: Number(name), command: readFileSync(`/proc/${name}/comm`, 'utf8').trim() });
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

/** A table: one column per step, one row per figure. */
function table(steps, rows) {
  const cell = (text) => String(text).padStart(18);
  console.log(`${''.padEnd(44)}${steps.map((s) => cell(`${s.minute} min`)).join('')}`);
  for (const [title, of] of rows) {
    const name = title.length > 43 ? `${title.slice(0, 40)}...` : title;
    console.log(`${name.padEnd(44)}${steps.map((s) => cell(of(s))).join('')}`);
  }
}

/** The kinds whose count grew most from the first step to the last, as table rows. */
function grownRows(steps, countsOf, show) {
  const first = countsOf(steps[0]);
  const last = countsOf(steps[steps.length - 1]);
  return [...last.entries()]
    .map(([name, n]) => ({ name, grew: n - (first.get(name) ?? 0) }))
    .filter((g) => g.grew > 0)
    .sort((a, b) => b.grew - a.grew)
    .slice(0, TOP)
    .map(({ name }) => [`  ${name}`, (s) => show(s, name)]);
}

// ---- Chromium ----

/** Kinds whose live objects are counted by prototype: what holds pixels or paths. */
const DRAWING_KINDS = [
  'HTMLCanvasElement', 'OffscreenCanvas', 'CanvasRenderingContext2D', 'OffscreenCanvasRenderingContext2D',
  'ImageData', 'ImageBitmap', 'Path2D', 'CanvasGradient', 'CanvasPattern',
];

async function takeSnapshot(session) {
  const chunks = [];
  const onChunk = ({ chunk }) => chunks.push(chunk);
  session.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  await session.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false, captureNumericValue: false });
  session.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  return JSON.parse(chunks.join(''));
}

/** The group an object is counted in, much as the developer tools' summary groups them. */
function groupOf(type, name) {
  switch (type) {
    case 'object':
    case 'native':
      return name;
    case 'closure':
      return `closure ${name || '(anonymous)'}`;
    case 'string':
    case 'concatenated string':
    case 'sliced string':
      return '(string)';
    case 'array':
      return `(array) ${name}`;
    case 'code':
      return '(compiled code)';
    case 'number':
      return '(number)';
    default:
      return `(${type})`;
  }
}

/**
 * Count, self size and retained size of each group of a heap snapshot. Retained sizes come
 * from the dominator tree (Cooper, Harvey and Kennedy, "A Simple, Fast Dominance Algorithm",
 * 2001) over the strong edges from the snapshot's root: weak edges, and the shortcuts the
 * snapshot adds, keep nothing alive. A group's retained size counts only its outermost
 * members, so that an object held by another of its own group is not counted twice.
 */
function summarise(snapshot) {
  const { meta } = snapshot.snapshot;
  const nodeWidth = meta.node_fields.length;
  const edgeWidth = meta.edge_fields.length;
  const typeAt = meta.node_fields.indexOf('type');
  const nameAt = meta.node_fields.indexOf('name');
  const sizeAt = meta.node_fields.indexOf('self_size');
  const edgeCountAt = meta.node_fields.indexOf('edge_count');
  const edgeTypeAt = meta.edge_fields.indexOf('type');
  const toAt = meta.edge_fields.indexOf('to_node');
  const nodeTypes = meta.node_types[typeAt];
  const edgeTypes = meta.edge_types[edgeTypeAt];
  const weak = edgeTypes.indexOf('weak');
  const shortcut = edgeTypes.indexOf('shortcut');
  const { nodes, edges, strings } = snapshot;
  const count = nodes.length / nodeWidth;

  const firstEdge = new Uint32Array(count + 1);
  for (let i = 0; i < count; i++) firstEdge[i + 1] = firstEdge[i] + nodes[i * nodeWidth + edgeCountAt] * edgeWidth;
  const strong = (e) => edges[e + edgeTypeAt] !== weak && edges[e + edgeTypeAt] !== shortcut;

  // Depth-first post-order from the root, by an explicit stack.
  const order = new Int32Array(count).fill(-1);
  const post = new Uint32Array(count);
  let reached = 0;
  const stack = new Uint32Array(count);
  const cursor = new Uint32Array(count);
  const seen = new Uint8Array(count);
  let top = 0;
  stack[top++] = 0;
  seen[0] = 1;
  cursor[0] = firstEdge[0];
  while (top > 0) {
    const n = stack[top - 1];
    let pushed = false;
    while (cursor[n] < firstEdge[n + 1]) {
      const e = cursor[n];
      cursor[n] += edgeWidth;
      if (!strong(e)) continue;
      const to = edges[e + toAt] / nodeWidth;
      if (seen[to]) continue;
      seen[to] = 1;
      cursor[to] = firstEdge[to];
      stack[top++] = to;
      pushed = true;
      break;
    }
    if (!pushed) {
      top--;
      order[n] = reached;
      post[reached++] = n;
    }
  }

  // Predecessors by post-order number, of reached nodes only.
  const predStart = new Uint32Array(reached + 1);
  const eachStrongEdge = (visit) => {
    for (let n = 0; n < count; n++) {
      if (order[n] < 0) continue;
      for (let e = firstEdge[n]; e < firstEdge[n + 1]; e += edgeWidth) {
        if (!strong(e)) continue;
        const to = edges[e + toAt] / nodeWidth;
        if (order[to] >= 0) visit(order[n], order[to]);
      }
    }
  };
  eachStrongEdge((from, to) => { predStart[to + 1]++; });
  for (let i = 0; i < reached; i++) predStart[i + 1] += predStart[i];
  const preds = new Uint32Array(predStart[reached]);
  const fill = predStart.slice(0, reached);
  eachStrongEdge((from, to) => { preds[fill[to]++] = from; });

  const root = reached - 1;
  const idom = new Int32Array(reached).fill(-1);
  idom[root] = root;
  const intersect = (a, b) => {
    while (a !== b) {
      while (a < b) a = idom[a];
      while (b < a) b = idom[b];
    }
    return a;
  };
  for (let changed = true; changed;) {
    changed = false;
    for (let v = root - 1; v >= 0; v--) {
      let next = -1;
      for (let p = predStart[v]; p < predStart[v + 1]; p++) {
        const u = preds[p];
        if (idom[u] < 0) continue;
        next = next < 0 ? u : intersect(u, next);
      }
      if (next >= 0 && idom[v] !== next) {
        idom[v] = next;
        changed = true;
      }
    }
  }

  const retained = new Float64Array(reached);
  for (let v = 0; v < reached; v++) retained[v] += nodes[post[v] * nodeWidth + sizeAt];
  for (let v = 0; v < root; v++) if (idom[v] >= 0) retained[idom[v]] += retained[v];

  const index = new Map();
  const groups = [];
  const groupOfNode = new Int32Array(reached);
  for (let v = 0; v < reached; v++) {
    const n = post[v];
    const name = groupOf(nodeTypes[nodes[n * nodeWidth + typeAt]], strings[nodes[n * nodeWidth + nameAt]]);
    let at = index.get(name);
    if (at === undefined) {
      at = groups.length;
      index.set(name, at);
      groups.push({ name, count: 0, retained: 0 });
    }
    groupOfNode[v] = at;
    groups[at].count++;
  }
  for (let v = 0; v < reached; v++) {
    let nested = false;
    for (let up = idom[v]; up !== root && up >= 0; up = idom[up]) {
      if (groupOfNode[up] === groupOfNode[v]) {
        nested = true;
        break;
      }
    }
    if (!nested) groups[groupOfNode[v]].retained += retained[v];
  }
  return { total: retained[root], groups: new Map(groups.map((g) => [g.name, g])) };
}

/** Live objects made by each drawing kind's constructor, found through its prototype. */
async function drawingCounts(session) {
  const out = {};
  for (const kind of DRAWING_KINDS) {
    const { result } = await session.send('Runtime.evaluate', { expression: `globalThis.${kind}?.prototype` });
    if (!result.objectId) continue;
    const { objects } = await session.send('Runtime.queryObjects', { prototypeObjectId: result.objectId });
    const { result: length } = await session.send('Runtime.callFunctionOn', {
      objectId: objects.objectId, functionDeclaration: 'function () { return this.length; }', returnByValue: true,
    });
    out[kind] = length.value;
    await session.send('Runtime.releaseObject', { objectId: objects.objectId });
    await session.send('Runtime.releaseObject', { objectId: result.objectId });
  }
  return out;
}

/** Listeners on the window, the document, its font set and the canvas. */
async function listenerCounts(session) {
  const out = {};
  const targets = { window: 'window', document: 'document', fonts: 'document.fonts', canvas: "document.getElementById('sky')" };
  for (const [name, expression] of Object.entries(targets)) {
    const { result } = await session.send('Runtime.evaluate', { expression });
    const { listeners } = await session.send('DOMDebugger.getEventListeners', { objectId: result.objectId, depth: 0 });
    out[name] = listeners.length;
    await session.send('Runtime.releaseObject', { objectId: result.objectId });
  }
  return out;
}

async function chromiumRun(stand) {
  const browser = await launch();
  try {
    const context = await browser.newContext({
      viewport: { width: WIDTH, height: HEIGHT }, deviceScaleFactor: RATIO, timezoneId: 'Africa/Cairo',
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.clock.install({ time: START - 10 * MIN });
    await page.clock.pauseAt(START);
    await page.goto(stand.url);
    const failure = await stand.opened;
    if (failure) throw failure;
    const session = await context.newCDPSession(page);
    const browserSession = await browser.newBrowserCDPSession();

    const measure = async () => {
      // Twice: what a first collection finalises, a second one frees.
      await session.send('HeapProfiler.collectGarbage');
      await session.send('HeapProfiler.collectGarbage');
      const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
      const renderers = processInfo.filter((p) => p.type === 'renderer').map((p) => processMemory(p.id)).filter(Boolean);
      return {
        heap: await session.send('Runtime.getHeapUsage'),
        dom: await session.send('Memory.getDOMCounters'),
        // The page's timers wait on Playwright's clock; its own log of calls is the harness's.
        timers: await page.evaluate(() => globalThis.__pwClock?.controller?._timers?.size ?? null),
        drawing: await drawingCounts(session),
        listeners: await listenerCounts(session),
        renderer: renderers.reduce((a, r) => (r.rss > a.rss ? r : a), { rss: 0, pss: 0, privateDirty: 0 }),
        summary: summarise(await takeSnapshot(session)),
      };
    };
    const steps = await walk((minutes) => page.clock.runFor(minutes * MIN), measure);

    table(steps, [
      ['JS heap used', (s) => kib(s.heap.usedSize)],
      ['JS heap total', (s) => kib(s.heap.totalSize)],
      ['snapshot, reachable', (s) => kib(s.summary.total)],
      ['documents', (s) => s.dom.documents],
      ['DOM nodes', (s) => s.dom.nodes],
      ['JS event listeners', (s) => s.dom.jsEventListeners],
      ...Object.keys(steps[0].listeners).map((name) => [`listeners on ${name}`, (s) => s.listeners[name]]),
      ['timers waiting', (s) => s.timers ?? '?'],
      ...Object.keys(steps[0].drawing).map((kind) => [kind, (s) => s.drawing[kind]]),
      ['renderer resident', (s) => mib(s.renderer.rss)],
      ['renderer proportional', (s) => mib(s.renderer.pss)],
      ['renderer private dirty', (s) => mib(s.renderer.privateDirty)],
    ]);
    console.log(`\nconstructors grown most in count from ${steps[0].minute} to ${steps[steps.length - 1].minute} min (count / retained):`);
    table(steps, grownRows(
      steps,
      (s) => new Map([...s.summary.groups.values()].map((g) => [g.name, g.count])),
      (s, name) => {
        const g = s.summary.groups.get(name);
        return g ? `${g.count} / ${kib(g.retained)}` : '0';
      },
    ));
    return errors;
  } finally {
    await browser.close();
  }
}

// ---- WebKitGTK ----

// The window: the page at a size, a start script, and the JavaScript each line of standard
// input holds run in the page, each answered with one line "@@{ok, value | error}".
const WEBKIT_HOST = String.raw`
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>

static WebKitWebView* view;

static void answered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = NULL;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == NULL) {
    for (char* c = error->message; *c; c++) if (*c == '"' || *c == '\\' || (unsigned char)*c < 32) *c = ' ';
    printf("@@{\"ok\":false,\"error\":\"%s\"}\n", error->message);
    g_error_free(error);
  } else {
    char* json = jsc_value_to_json(value, 0);
    printf("@@{\"ok\":true,\"value\":%s}\n", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  fflush(stdout);
}

static gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  gchar* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  webkit_web_view_evaluate_javascript(view, line, -1, NULL, NULL, NULL, answered, NULL);
  g_free(line);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_web_extensions_directory(context, argv[2]);
  gchar* script = NULL;
  if (!g_file_get_contents(argv[3], &script, NULL, NULL)) return 1;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* start = webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, start);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), FALSE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), atoi(argv[4]), atoi(argv[5]));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, argv[1]);
  g_io_add_watch(g_io_channel_unix_new(0), G_IO_IN | G_IO_HUP, on_line, NULL);
  gtk_main();
  return 0;
}
`;

// The web process extension: __heapCollect() collects all garbage at once and hands the
// system allocator's free memory back; __heapStatistics() is JavaScriptCore's own account
// of its heap, with the system allocator's bytes in use.
const WEBKIT_EXTENSION = String.raw`
#include <webkit2/webkit-web-extension.h>
#include <JavaScriptCore/JavaScript.h>
#include <malloc.h>

extern void JSSynchronousGarbageCollectForDebugging(JSContextRef);
extern JSObjectRef JSGetMemoryUsageStatistics(JSContextRef);

static JSValueRef collect(JSContextRef ctx, JSObjectRef f, JSObjectRef self, size_t argc, const JSValueRef argv[], JSValueRef* exception) {
  JSSynchronousGarbageCollectForDebugging(ctx);
  malloc_trim(0);
  return JSValueMakeUndefined(ctx);
}

static JSValueRef statistics(JSContextRef ctx, JSObjectRef f, JSObjectRef self, size_t argc, const JSValueRef argv[], JSValueRef* exception) {
  JSObjectRef stats = JSGetMemoryUsageStatistics(ctx);
  struct mallinfo2 m = mallinfo2();
  JSStringRef name = JSStringCreateWithUTF8CString("mallocInUse");
  JSObjectSetProperty(ctx, stats, name, JSValueMakeNumber(ctx, (double)(m.uordblks + m.hblkhd)), 0, NULL);
  JSStringRelease(name);
  return stats;
}

static void define(JSContextRef ctx, JSObjectRef global, const char* text, JSObjectCallAsFunctionCallback call) {
  JSStringRef name = JSStringCreateWithUTF8CString(text);
  JSObjectSetProperty(ctx, global, name, JSObjectMakeFunctionWithCallback(ctx, name, call), kJSPropertyAttributeDontEnum, NULL);
  JSStringRelease(name);
}

static void cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, world);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  define(ctx, global, "__heapCollect", collect);
  define(ctx, global, "__heapStatistics", statistics);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(cleared), NULL);
}
`;

// A fake clock in the page, moved only by __heapAdvance(ms) as Playwright's by runFor: every
// timer due meanwhile runs in order, at its own time.
const FAKE_CLOCK = `(() => {
  const RealDate = Date;
  let now = __START__;
  let nextId = 1;
  const timers = new Map();
  globalThis.Date = class extends RealDate {
    constructor(...args) { if (args.length === 0) super(now); else super(...args); }
    static now() { return now; }
  };
  globalThis.setTimeout = (fn, delay = 0, ...args) => {
    timers.set(nextId, { at: now + Math.max(0, Number(delay) || 0), fn, args, every: 0 });
    return nextId++;
  };
  globalThis.setInterval = (fn, delay = 0, ...args) => {
    const every = Math.max(1, Number(delay) || 0);
    timers.set(nextId, { at: now + every, fn, args, every });
    return nextId++;
  };
  globalThis.clearTimeout = globalThis.clearInterval = (id) => { timers.delete(id); };
  globalThis.__heapTimers = () => timers.size;
  globalThis.__heapAdvance = (ms) => {
    const end = now + ms;
    for (;;) {
      let due = null;
      for (const [id, t] of timers) if (t.at <= end && (due === null || t.at < due[1].at)) due = [id, t];
      if (due === null) break;
      const [id, t] = due;
      now = Math.max(now, t.at);
      if (t.every) t.at += t.every; else timers.delete(id);
      try { if (typeof t.fn === 'function') t.fn(...t.args); } catch (e) { console.error(e); }
    }
    now = end;
    return now;
  };
})();`;

function build(folder) {
  const flags = (library) => execFileSync('pkg-config', ['--cflags', '--libs', library]).toString().trim().split(/\s+/);
  writeFileSync(join(folder, 'host.c'), WEBKIT_HOST);
  writeFileSync(join(folder, 'extension.c'), WEBKIT_EXTENSION);
  mkdirSync(join(folder, 'extensions'));
  execFileSync('gcc', ['-O1', '-o', join(folder, 'host'), join(folder, 'host.c'), ...flags('webkit2gtk-4.1')]);
  execFileSync('gcc', ['-O1', '-shared', '-fPIC', '-Wno-deprecated-declarations', '-o',
    join(folder, 'extensions', 'libheapprobe.so'), join(folder, 'extension.c'), ...flags('webkit2gtk-web-extension-4.1')]);
}

async function webkitRun(stand) {
  const folder = mkdtempSync(join(tmpdir(), 'lumeira-heap-'));
  const children = [];
  try {
    build(folder);
    writeFileSync(join(folder, 'clock.js'), FAKE_CLOCK.replace('__START__', String(START)));
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${WIDTH}x${HEIGHT}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    children.push(xvfb);
    const display = await new Promise((resolve) => xvfb.stdio[3].once('data', (d) => resolve(String(d).trim())));
    const host = spawn(join(folder, 'host'), [stand.url, join(folder, 'extensions'), join(folder, 'clock.js'), String(WIDTH), String(HEIGHT)], {
      env: { ...process.env, DISPLAY: `:${display}`, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' },
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    children.push(host);
    const waiting = [];
    let buffer = '';
    host.stdout.on('data', (data) => {
      buffer += data;
      for (let end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        if (line.startsWith('@@')) waiting.shift()(JSON.parse(line.slice(2)));
      }
    });
    const run = (script) => new Promise((resolve, reject) => {
      waiting.push((answer) => (answer.ok ? resolve(answer.value) : reject(new Error(answer.error))));
      host.stdin.write(`${script.replace(/\n/g, ' ')}\n`);
    });
    const failure = await Promise.race([stand.opened, sleep(120_000).then(() => new Error('the page did not open'))]);
    if (failure) throw failure;
    const webProcess = () => childrenOf(host.pid).find((c) => c.command.startsWith('WebKitWebProc'));

    const measure = async () => {
      // A few seconds still, as between two minutes: the commands of the last one answered,
      // and the buffers the web process keeps for drawing handed back as it does when idle
      // (without this pause the resident figures wander by tens of MiB); then everything
      // unreachable collected.
      await sleep(SETTLE_MS);
      await run('__heapCollect()');
      await sleep(300);
      await run('__heapCollect()');
      const stats = JSON.parse(await run(`JSON.stringify((() => {
        const s = __heapStatistics();
        return { heapSize: s.heapSize, objectCount: s.objectCount, extraMemorySize: s.extraMemorySize,
          mallocInUse: s.mallocInUse, types: s.objectTypeCounts, timers: __heapTimers(),
          elements: document.getElementsByTagName('*').length };
      })())`));
      return { ...stats, web: processMemory(webProcess()?.pid) ?? { rss: NaN, privateDirty: NaN } };
    };
    const steps = await walk(async (minutes) => {
      for (let i = 0; i < minutes; i++) await run('__heapAdvance(60000)');
    }, measure);

    table(steps, [
      ['JS heap', (s) => kib(s.heapSize)],
      ['JS objects', (s) => s.objectCount],
      ['memory held by JS objects outside the heap', (s) => kib(s.extraMemorySize)],
      ['system allocator in use', (s) => mib(s.mallocInUse)],
      ['web process resident', (s) => mib(s.web.rss)],
      ['web process private dirty', (s) => mib(s.web.privateDirty)],
      ['elements', (s) => s.elements],
      ['timers waiting', (s) => s.timers],
    ]);
    console.log(`\nJavaScript object kinds grown most in count from ${steps[0].minute} to ${steps[steps.length - 1].minute} min:`);
    table(steps, grownRows(steps, (s) => new Map(Object.entries(s.types)), (s, name) => s.types[name] ?? 0));
    return [];
  } finally {
    for (const child of children.reverse()) child.kill();
    rmSync(folder, { recursive: true, force: true });
  }
}

/** Moves the clock to each step in turn and measures there. */
async function walk(advance, measure) {
  const steps = [];
  let minute = 0;
  for (const step of STEPS) {
    await advance(step - minute);
    minute = step;
    steps.push({ minute, ...(await measure()) });
    process.stderr.write(`measured at ${minute} min\n`);
  }
  return steps;
}

const stand = await standIn();
try {
  console.log(`${ENGINE}, ${WIDTH} × ${HEIGHT}, Cairo from ${new Date(START).toISOString()}, scene ${SCENE}\n`);
  const errors = ENGINE === 'webkit' ? await webkitRun(stand) : await chromiumRun(stand);
  console.log(`\ncommands heard: ${[...stand.calls].map(([name, n]) => `${name} ${n}`).join(', ')}`);
  if (errors.length > 0) console.log(`page errors: ${errors.join('; ')}`);
} finally {
  await stand.close();
}
