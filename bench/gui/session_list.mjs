// The page's session list at scale: the same program and page with a store of 10 sessions and one of 10,000 (4
// messages each), in one run, each time a fresh program on a fresh private X server; the two sizes take turns.
//
//   node session_list.mjs --product .../torvane-workbench [--runs N] [--sizes 10,10000]
//        (runs default 3, or TORVANE_BENCH_RUNS)
//
// Per size:
//   start → newest shown  from just before the driver spawns the program to the moment the newest session's row is
//                         in the list (the driver polls the page every 10 ms)
//   refresh → settled     from a click on the header's Refresh to the first animation frame, at or after the refresh
//                         has ended (the button leaves its busy state), that starts a run of 5 frames at the normal
//                         pace (each interval at most twice the median interval of the idle half second before the
//                         click, and never less than 50 ms); 3 refreshes per program, their median. A 2-pixel dot
//                         changes colour every frame meanwhile: with nothing to draw, WebKit stops giving frames
//   elements              the elements in the document once the list shows, after 1 s idle
// The goals compare the large store with the small one from the same run. A refresh after which the frames did not
// come back at their pace within 3 s shows as n/a and counts as infinitely long in the medians.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fillStore } from '../../tests/gui/page/fill_store.mjs';
import { fixed, loadLine, median, printTable, sleep, withProgram } from './common.mjs';

const { values } = parseArgs({
  options: {
    product: { type: 'string' },
    runs: { type: 'string', default: process.env.TORVANE_BENCH_RUNS ?? '3' },
    sizes: { type: 'string', default: '10,10000' },
  },
});
const runs = Number(values.runs);
const sizes = values.sizes.split(',').map(Number);
if (!values.product || !(Number.isInteger(runs) && runs > 0) || sizes.length !== 2 || !sizes.every((n) => n >= 2)) {
  console.error('usage: node session_list.mjs --product TORVANE_WORKBENCH [--runs N] [--sizes SMALL,LARGE]');
  process.exit(2);
}
const [small, large] = sizes;
const REFRESHES = 3;
const SETTLED_FRAMES = 5;
// The normal pace is taken from the last half second before the click; a gap shorter than this is never a hitch.
const IDLE_MS = 500;
const MIN_HITCH_MS = 50;
// Frames are recorded this long after the refresh ended (under Xvfb, WebKit sometimes gives none for most of a second).
const AFTER_MS = 3000;

const goals = [
  { key: 'toNewestMs', label: 'start → newest session shown (ms)', limit: (s) => 1.5 * s, goal: '≤ 1.5× small' },
  { key: 'refreshMs', label: 'refresh → frames at normal pace (ms)', limit: (s) => 3 * s, goal: '≤ 3× small' },
  { key: 'elements', label: 'elements in the document', limit: (s) => 3 * s + 2000, goal: '≤ 3× small + 2,000' },
];

// A page that draws every row may not answer for a long while.
function withStoreProgram(storeDir, body) {
  return withProgram({ exe: values.product, env: { TORVANE_CODING_AGENT_DIR: storeDir }, timeoutMs: 180000 }, body);
}

async function makeStore(count) {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), `torvane-bench-sessions-${count}-`));
  const started = Date.now();
  const made = await withStoreProgram(dir, (app) => fillStore(app, { sessions: count, messages: 4, storeDir: dir }));
  console.log(`store of ${count} sessions made in ${fixed((Date.now() - started) / 1000)} s`);
  return { count, dir, ...made };
}

// One refresh, timed by the page's own clock: the frames before and after the click, and when the refresh ended.
const REFRESH_SCRIPT = `(async () => {
  const frames = [];
  let recording = true;
  // A dot in a corner changes every frame: with nothing to draw, WebKit would stop giving frames at all.
  const dot = document.body.appendChild(document.createElement('div'));
  dot.style.cssText = 'position: fixed; left: 0; bottom: 0; width: 2px; height: 2px';
  const tick = (t) => {
    frames.push(t);
    dot.style.background = frames.length % 2 ? '#000' : '#111';
    if (recording) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const button = document.querySelector('.app-header .refresh');
  let endedAt = null;
  const observer = new MutationObserver(() => {
    if (endedAt === null && !button.classList.contains('busy')) endedAt = performance.now();
  });
  const clickedAt = performance.now();
  button.click();
  observer.observe(button, { attributes: true, attributeFilter: ['class'] });
  while (endedAt === null) await new Promise((resolve) => setTimeout(resolve, 20));
  await new Promise((resolve) => setTimeout(resolve, ${AFTER_MS}));
  recording = false;
  observer.disconnect();
  dot.remove();
  return { frames, clickedAt, endedAt };
})()`;

function settledAfter({ frames, clickedAt, endedAt }) {
  const idle = [];
  for (let i = 1; i < frames.length && frames[i] < clickedAt; i += 1) {
    if (frames[i - 1] >= clickedAt - IDLE_MS) idle.push(frames[i] - frames[i - 1]);
  }
  const limit = Math.max(2 * median(idle), MIN_HITCH_MS);
  for (let i = 0; i + SETTLED_FRAMES < frames.length; i += 1) {
    if (frames[i] < endedAt) continue;
    let normal = true;
    for (let k = i + 1; k <= i + SETTLED_FRAMES && normal; k += 1) normal = frames[k] - frames[k - 1] <= limit;
    if (normal) return frames[i] - clickedAt;
  }
  return NaN;
}

async function measure(store) {
  const newest = `document.querySelector(${JSON.stringify(`.sessions li[data-session-id="${store.newest}"]`)}) !== null`;
  return withStoreProgram(store.dir, async (app, spawnedAt) => {
    await app.waitFor(newest, { timeoutMs: 180000, intervalMs: 10 });
    const toNewestMs = Date.now() - spawnedAt;
    await sleep(1000);
    const elements = await app.evaluate(`document.getElementsByTagName('*').length`);
    const refreshes = [];
    for (let i = 0; i < REFRESHES; i += 1) refreshes.push(settledAfter(await app.evaluate(REFRESH_SCRIPT, { timeoutMs: 180000 })));
    // The part of a refresh that is the two listing commands themselves (native work, the reply's way to the page and
    // its parse), without drawing anything: the page asks for them one after the other, as a refresh does.
    const listings = [];
    for (let i = 0; i < REFRESHES; i += 1) {
      listings.push(await app.evaluate(`(async () => { const started = performance.now();
        await __TORVANE_INTERNALS__.invoke('list_shared_sessions', {});
        await __TORVANE_INTERNALS__.invoke('list_all_projects', {});
        return performance.now() - started; })()`, { timeoutMs: 180000 }));
    }
    // A refresh after which frames never came back at their pace within AFTER_MS counts as that long.
    return { toNewestMs, elements, refreshMs: median(refreshes.map((ms) => (Number.isFinite(ms) ? ms : Infinity))), refreshes,
      listingMs: median(listings) };
  });
}

const stores = [];
try {
  for (const count of sizes) stores.push(await makeStore(count));
  const results = Object.fromEntries(sizes.map((n) => [n, []]));
  console.log(`Session list at scale: ${runs} run(s), ${small} against ${large} sessions; ${loadLine()}`);
  for (let run = 0; run < runs; run += 1) {
    const order = run % 2 === 0 ? stores : [...stores].reverse();
    for (const store of order) {
      const result = await measure(store);
      results[store.count].push(result);
      console.log(`run ${run + 1}, ${store.count} sessions: newest shown after ${result.toNewestMs} ms, ` +
        `${result.elements} elements, refresh settled after ${result.refreshes.map((ms) => fixed(ms, 0)).join(' / ')} ms ` +
        `(the two listing commands alone: ${fixed(result.listingMs, 0)} ms)`);
    }
  }
  const summary = Object.fromEntries(sizes.map((n) => [n, Object.fromEntries(goals.map(({ key }) =>
    [key, median(results[n].map((r) => r[key]))]))]));
  console.log(loadLine());
  console.log(`\nMedians of ${runs} run(s)`);
  const rows = [['measure', `${small} sessions`, `${large} sessions`, 'ratio', 'goal', 'met']];
  const met = {};
  for (const { key, label, limit, goal } of goals) {
    const [a, b] = [summary[small][key], summary[large][key]];
    met[key] = b <= limit(a);
    rows.push([label, fixed(a, 0), fixed(b, 0), fixed(b / a, 2), goal, met[key] ? 'yes' : 'no']);
  }
  printTable(rows);
  console.log(`of a refresh, the two listing commands alone (not a goal): ${fixed(median(results[small].map((r) => r.listingMs)), 0)}` +
    ` ms with ${small} sessions, ${fixed(median(results[large].map((r) => r.listingMs)), 0)} ms with ${large}`);
  console.log(`RESULT ${JSON.stringify({ benchmark: 'gui_session_list', runs, sizes, ...summary, met })}`);
} finally {
  for (const store of stores) await fs.rm(store.dir, { recursive: true, force: true });
}
