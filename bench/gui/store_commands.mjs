// The store's commands through the real window on large stores, each row against the floor it is held to, all taken
// in the same run:
//   listing, nothing changed for a few seconds   against opening, reading and closing every file once (C)
//   listing, every file touched                  against the same floor
//   memory kept for the store                    resident size of the program after five listings, less the same
//                                                program's on a one-session store after five listings
//   memory kept after a 200 MiB session file     resident size after listing one and deleting it, less before
//   append after a pause of 2 s                  against the same in a one-session store
//   rename_session / remove_session              against an append in a one-session store
// Stores are made by session_store.mjs in a temporary folder (20 project folders, 20 messages per session, an index
// file per session) and removed afterwards. Times are taken in the page with performance.now around
// __TORVANE_INTERNALS__.invoke, so they include the bridge both ways and the page's reading of the reply.
//
//   node store_commands.mjs --product .../torvane-workbench --floor .../read_every_file [--sizes 10000,100000]
// TORVANE_BENCH_SIZES sets the sizes too.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { launch } from '../../tests/gui/driver/inspector.mjs';
import { fixed, loadLine, median, printTable, sleep } from './common.mjs';
import { findProgram } from './process_memory.mjs';
import { makeStore } from './session_store.mjs';

const { values } = parseArgs({
  options: {
    product: { type: 'string' },
    floor: { type: 'string' },
    sizes: { type: 'string', default: process.env.TORVANE_BENCH_SIZES ?? '10000,100000' },
  },
});
if (!values.product || !values.floor) {
  console.error('usage: node store_commands.mjs --product TORVANE_WORKBENCH --floor READ_EVERY_FILE [--sizes N,M]');
  process.exit(2);
}
const sizes = values.sizes.split(',').map(Number);
const settleMs = 2500; // a store looks settled once nothing in it changed for two seconds

function floorMs(root, runs) {
  const run = spawnSync(values.floor, [path.join(root, 'sessions'), String(runs)], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`read_every_file failed: ${run.stderr}`);
  return JSON.parse(run.stdout).medianMs;
}

async function residentMiB(app) {
  const pid = await findProgram(app.pid, values.product);
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]) / 1024;
}

// Runs `calls` calls of one command in the page, one after the other; returns each call's milliseconds.
async function timed(app, command, argsList) {
  return app.evaluate(`(async () => {
    const times = [];
    for (const args of ${JSON.stringify(argsList)}) {
      const start = performance.now();
      await __TORVANE_INTERNALS__.invoke(${JSON.stringify(command)}, args);
      times.push(performance.now() - start);
    }
    return times;
  })()`, { timeoutMs: 600000 });
}

const list = async (app, times = 1) => timed(app, 'list_shared_sessions', Array.from({ length: times }, () => ({})));
const append = (id) => ({ sessionId: id, role: 'user', content: 'x' });

async function withStoreProgram(root, body) {
  const app = await launch({ exe: values.product, env: { TORVANE_CODING_AGENT_DIR: root }, timeoutMs: 120000 });
  try {
    await app.waitFor(`typeof window.__TORVANE_INTERNALS__?.invoke === 'function'`);
    return await body(app);
  } finally {
    if (app.closeHelper && !app.exitStatus) await app.close().catch(() => null);
    await app.dispose();
  }
}

function tempRoot(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `store-bench-${tag}-`));
}

// The one-session store: the baselines, and the memory after a 200 MiB session file.
async function oneSession() {
  const root = tempRoot('one');
  const store = makeStore(root, 1);
  try {
    return await withStoreProgram(root, async (app) => {
      await list(app, 5);
      const residentAfterFive = await residentMiB(app);
      const appendMs = median(await timed(app, 'append_session_message', Array.from({ length: 30 }, () => append(store.ids[0]))));
      const afterPause = [];
      for (let i = 0; i < 3; i++) {
        await sleep(settleMs);
        afterPause.push(...await timed(app, 'append_session_message', [append(store.ids[0])]));
      }
      // One session file of 200 MiB, listed and deleted.
      const before = await residentMiB(app);
      const big = path.join(path.dirname(store.files[0]), '2026-01-01T00-00-00-000Z_big.jsonl');
      const line = `${JSON.stringify({ message: { content: 'x'.repeat(64 * 1024), role: 'user' }, type: 'message' })}\n`;
      const fd = fs.openSync(big, 'w');
      fs.writeSync(fd, `${JSON.stringify({ id: 'big', timestamp: '2026-01-01T00:00:00.000Z', type: 'session' })}\n`);
      const chunk = line.repeat(16);
      for (let written = 0; written < 200 * 1024 * 1024; written += chunk.length) fs.writeSync(fd, chunk);
      fs.closeSync(fd);
      await list(app);
      fs.rmSync(big);
      await list(app, 2);
      const bigKeptMiB = (await residentMiB(app)) - before;
      return { residentAfterFive, appendMs, appendAfterPauseMs: median(afterPause), bigKeptMiB };
    });
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

async function largeStore(n, base) {
  const root = tempRoot(String(n));
  const started = Date.now();
  const store = makeStore(root, n);
  console.log(`store of ${n} sessions made in ${fixed((Date.now() - started) / 1000, 1)} s`);
  const runs = n >= 100000 ? 3 : 5;
  try {
    return await withStoreProgram(root, async (app) => {
      await sleep(settleMs);
      const first = (await list(app))[0];
      const touched = [];
      const touchedFloor = [];
      for (let i = 0; i < runs; i++) {
        const now = new Date();
        for (const file of store.files) fs.utimesSync(file, now, now);
        for (const id of store.ids) fs.utimesSync(path.join(root, 'sessions', `${id}.json`), now, now);
        touched.push(...await list(app));
        touchedFloor.push(floorMs(root, 1));
      }
      await sleep(settleMs);
      await list(app); // the first listing after the pause reads again what was still changing
      const warm = [];
      const warmFloor = [];
      for (let i = 0; i < runs; i++) {
        warm.push(...await list(app));
        warmFloor.push(floorMs(root, 1));
      }
      const resident = await residentMiB(app);
      // Memory that the program's allocators give back after a while is not kept.
      await sleep(5000);
      const residentLater = await residentMiB(app);
      const afterPause = [];
      for (let i = 0; i < 3; i++) {
        await sleep(settleMs);
        afterPause.push(...await timed(app, 'append_session_message', [append(store.ids[i])]));
      }
      // The page lists again after every change; the renamed and removed sessions are not the appended ones.
      const renames = [];
      const removes = [];
      for (let i = 0; i < 5; i++) {
        await list(app);
        renames.push(...await timed(app, 'rename_session', [{ sessionId: store.ids[n / 2 + i], newTitle: 'Renamed' }]));
        await list(app);
        removes.push(...await timed(app, 'remove_session', [{ sessionId: store.ids[n / 2 + 100 + i] }]));
      }
      return {
        n, first, touched: median(touched), touchedFloor: median(touchedFloor), warm: median(warm),
        warmFloor: median(warmFloor), memory: resident - base.residentAfterFive,
        memoryLater: residentLater - base.residentAfterFive,
        appendAfterPause: median(afterPause), rename: median(renames), remove: median(removes),
      };
    });
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

console.log(`store commands through the window; ${loadLine()}`);
const base = await oneSession();
console.log(`one-session store: append ${fixed(base.appendMs, 2)} ms, after a pause ${fixed(base.appendAfterPauseMs, 1)} ms, ` +
  `resident after five listings ${fixed(base.residentAfterFive, 1)} MiB`);
const results = [];
for (const n of sizes) {
  try {
    const r = await largeStore(n, base);
    console.log(`PARTIAL ${JSON.stringify(r)}`);
    results.push(r);
  } catch (error) {
    // A size that fails is reported and the others still are.
    console.log(`store of ${n} sessions: ${error.message.split('\n')[0]}`);
  }
}
console.log(loadLine());

const verdict = (value, goal) => (value <= goal ? 'met' : 'MISSED');
const rows = [['row', 'sessions', 'ours', 'floor', 'ratio', 'goal', '']];
rows.push(['memory kept after a 200 MiB file (MiB)', 1, fixed(base.bigKeptMiB, 1), '', '', '<= 30 MiB',
  verdict(base.bigKeptMiB, 30)]);
for (const r of results) {
  const ratioRow = (name, ours, floor, goal) => rows.push([name, r.n, fixed(ours, 1), fixed(floor, 1),
    fixed(ours / floor, 2), `<= ${goal}x`, verdict(ours / floor, goal)]);
  ratioRow('listing, nothing changed (ms; floor: read every file)', r.warm, r.warmFloor, 0.3);
  ratioRow('listing, every file touched (ms; floor: read every file)', r.touched, r.touchedFloor, 1.5);
  rows.push(['listing, first in the program (ms)', r.n, fixed(r.first, 1), '', '', '', '']);
  const memoryGoal = r.n >= 100000 ? 50 : 25;
  rows.push(['memory kept for the store (MiB)', r.n, fixed(r.memory, 1), '', '', `<= ${memoryGoal} MiB`,
    verdict(r.memory, memoryGoal)]);
  rows.push(['the same, 5 s later (MiB)', r.n, fixed(r.memoryLater, 1), '', '', `<= ${memoryGoal} MiB`,
    verdict(r.memoryLater, memoryGoal)]);
  ratioRow('append after a pause of 2 s (ms; floor: one-session store)', r.appendAfterPause, base.appendAfterPauseMs, 2);
  ratioRow('rename_session (ms; floor: append, one-session store)', r.rename, base.appendMs, 5);
  ratioRow('remove_session (ms; floor: append, one-session store)', r.remove, base.appendMs, 5);
}
printTable(rows);
console.log(`RESULT ${JSON.stringify({ benchmark: 'gui_store_commands', base, results })}`);
