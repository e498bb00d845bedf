// Cold start to the page's first paint, and idle memory, of torvane-workbench against bare_webview showing the same
// page files. Each run starts a fresh program on a fresh private X server; the two programs take turns.
//
//   node startup_memory.mjs --product .../torvane-workbench --bare .../bare_webview --frontend .../frontend
//        [--runs N]   (default 5, or TORVANE_BENCH_RUNS)
// TORVANE_BENCH_IDLE_MS sets the idle wait before memory is read (default 3000).
//
// Start time: from just before the driver spawns the program (epoch ms; this includes dbus-run-session starting a
// private session bus, the same for both) to performance.timeOrigin + the page's first-contentful-paint entry. Where
// the page records no paint entry within 10 s, the time of the first animation frame after load stands in for it,
// and the output says so. Memory: PSS summed over the program and all its descendants (WebKit's web and network
// processes), without dbus-run-session, its bus daemon and the X server.
import { fixed, loadLine, median, printTable, programs, ratio, readOptions, sleep, withProgram } from './common.mjs';
import { findProgram, processTreeMemory } from './process_memory.mjs';

const options = readOptions(5);
const idleMs = Number(process.env.TORVANE_BENCH_IDLE_MS ?? 3000);
const subjects = programs(options);

// Epoch ms of the first paint and how it was taken.
async function firstPaint(app) {
  const origin = await app.evaluate('performance.timeOrigin');
  try {
    const start = await app.waitFor(
      `performance.getEntriesByName('first-contentful-paint')[0]?.startTime`, { timeoutMs: 10000, intervalMs: 20 });
    return { at: origin + start, origin, source: 'first-contentful-paint' };
  } catch {
    const frame = await app.evaluate(
      'new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())))');
    return { at: origin + frame, origin, source: 'requestAnimationFrame after load' };
  }
}

async function measure(subject) {
  return withProgram(subject, async (app, spawnedAt) => {
    const paint = await firstPaint(app);
    await sleep(idleMs);
    const processes = await processTreeMemory(await findProgram(app.pid, subject.exe));
    return {
      toNavigationMs: paint.origin - spawnedAt,
      toPaintMs: paint.at - spawnedAt,
      paintSource: paint.source,
      pssMiB: processes.reduce((sum, p) => sum + p.pssKiB, 0) / 1024,
      processes,
    };
  });
}

const results = { product: [], bare: [] };
console.log(`GUI startup and idle memory: ${options.runs} run(s) each, idle ${idleMs} ms before reading memory; ` +
  loadLine());
for (let run = 0; run < options.runs; ++run) {
  // Alternate which program goes first, so neither always finds the caches as the other left them.
  const order = run % 2 === 0 ? subjects : [...subjects].reverse();
  for (const subject of order) {
    const result = await measure(subject);
    results[subject.key].push(result);
    const parts = result.processes.map((p) => `${p.name} ${fixed(p.pssKiB / 1024)}`).join(', ');
    console.log(`run ${run + 1} ${subject.label}: start→navigation ${fixed(result.toNavigationMs, 0)} ms, ` +
      `start→first paint ${fixed(result.toPaintMs, 0)} ms (${result.paintSource}), PSS ${fixed(result.pssMiB)} MiB ` +
      `[${parts}]`);
  }
}

const summary = Object.fromEntries(subjects.map(({ key }) => [key, {
  toNavigationMs: median(results[key].map((r) => r.toNavigationMs)),
  toPaintMs: median(results[key].map((r) => r.toPaintMs)),
  pssMiB: median(results[key].map((r) => r.pssMiB)),
  paintSources: [...new Set(results[key].map((r) => r.paintSource))],
}]));
const { product, bare } = summary;

console.log(loadLine());
console.log(`\nMedians of ${options.runs} run(s); ratio = torvane-workbench / bare_webview (lower is better for both)`);
printTable([
  ['metric', 'torvane-workbench', 'bare_webview', 'ratio'],
  ['start → navigation (ms)', fixed(product.toNavigationMs, 0), fixed(bare.toNavigationMs, 0),
    fixed(ratio(product.toNavigationMs, bare.toNavigationMs), 2)],
  ['start → first paint (ms)', fixed(product.toPaintMs, 0), fixed(bare.toPaintMs, 0),
    fixed(ratio(product.toPaintMs, bare.toPaintMs), 2)],
  ['idle PSS, all processes (MiB)', fixed(product.pssMiB), fixed(bare.pssMiB),
    fixed(ratio(product.pssMiB, bare.pssMiB), 2)],
]);
for (const { key, label } of subjects) {
  const sources = summary[key].paintSources;
  if (sources.some((source) => source !== 'first-contentful-paint')) {
    console.log(`note: ${label} recorded no paint entry in some runs; first paint there is ${sources.join(' / ')}`);
  }
}
console.log(`RESULT ${JSON.stringify({ benchmark: 'gui_startup_memory', runs: options.runs, ...summary,
  ratio: { toPaint: ratio(product.toPaintMs, bare.toPaintMs), pss: ratio(product.pssMiB, bare.pssMiB) } })}`);
