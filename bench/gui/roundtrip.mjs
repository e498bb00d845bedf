// Page → native → page round trip of a trivial call: torvane-workbench's
// __TORVANE_INTERNALS__.invoke('plugin:app|version') against bare_webview's "echo" script-message handler (a small
// wrapper posts to window.webkit.messageHandlers.echo and resolves from window.__echoReply by id). Everything is
// timed with performance.now inside the page, in one evaluate per run.
//
//   node roundtrip.mjs --product .../torvane-workbench --bare .../bare_webview --frontend .../frontend
//        [--runs N]   (default 3, or TORVANE_BENCH_RUNS; each run is a fresh program)
// TORVANE_BENCH_CALLS sets the calls per mode (default 1000).
//
// Modes, after 50 warm-up calls:
//   sequential  CALLS calls, each awaited before the next: total time → calls per second
//   parallel    CALLS calls at once, Promise.all: total time → calls per second
//   per call    CALLS more sequential calls timed one by one → median and p95
// WebKit gives pages performance.now in whole milliseconds, too coarse for one call. So each timed call starts right
// when the clock ticks; after it the page counts clock reads until the next tick, and that tick starts the next call.
// The reads are turned into time with the median time of one read, taken from one whole tick of reads after every
// tenth call, and the time from the call's end to the tick is taken off. Spinning to the tick leaves the native side
// idle for up to 1 ms (on average half) before each call, unlike the back-to-back sequential mode, so the per-call
// times tend to be a little longer than the sequential total suggests; the output shows both.
import {
  fixed, loadLine, mean, median, percentile, printTable, programs, ratio, readOptions, withProgram,
} from './common.mjs';

const options = readOptions(3);
const calls = Number(process.env.TORVANE_BENCH_CALLS ?? 1000);
const subjects = programs(options);
const command = 'plugin:app|version';

// How each page makes the call: an expression giving a function (name) => Promise.
const callers = {
  product: {
    ready: `typeof window.__TORVANE_INTERNALS__?.invoke === 'function'`,
    setup: 'true',
    call: '(name) => window.__TORVANE_INTERNALS__.invoke(name)',
  },
  bare: {
    ready: `typeof window.webkit?.messageHandlers?.echo?.postMessage === 'function'`,
    setup: `(() => {
      const pending = new Map();
      let nextId = 0;
      window.__echoReply = (message) => {
        const resolve = pending.get(message.id);
        if (!resolve) return;
        pending.delete(message.id);
        resolve(message);
      };
      window.__benchEcho = (name, args = {}) => new Promise((resolve) => {
        const id = ++nextId;
        pending.set(id, resolve);
        window.webkit.messageHandlers.echo.postMessage({ id, cmd: name, payload: args });
      });
      return true;
    })()`,
    call: '(name) => window.__benchEcho(name)',
  },
};

// The page side of one run; returns totals, the per-call times and the clock it found.
const pageMeasurement = (call) => `(async () => {
  const call = ${call};
  const name = ${JSON.stringify(command)};
  const calls = ${calls};
  const now = () => performance.now();
  // Waits for the next clock tick; returns its time and how many reads of the clock came before the one that saw it.
  const nextTick = () => {
    const start = now();
    let reads = 0;
    let t;
    while ((t = now()) === start) ++reads;
    return { t, reads };
  };

  for (let i = 0; i < 50; ++i) await call(name);

  let started = now();
  for (let i = 0; i < calls; ++i) await call(name);
  const sequentialMs = now() - started;

  started = now();
  await Promise.all(Array.from({ length: calls }, () => call(name)));
  const parallelMs = now() - started;

  // Each call starts at the clock tick that ended the previous one.
  const timed = [];
  const msPerRead = [];
  let tick = nextTick().t;
  for (let i = 0; i < calls; ++i) {
    await call(name);
    const end = nextTick();
    timed.push([tick, end.t, end.reads]);
    tick = end.t;
    if (i % 10 === 9) {
      const whole = nextTick();
      msPerRead.push((whole.t - tick) / (whole.reads + 2));
      tick = whole.t;
    }
  }
  msPerRead.sort((x, y) => x - y);
  const readMs = msPerRead[msPerRead.length >> 1];
  const perCallMs = timed.map(([start, end, reads]) => end - start - (reads + 1.5) * readMs);
  let step = Infinity;
  for (let i = 0, last = nextTick().t; i < 20; ++i) {
    const t = nextTick().t;
    step = Math.min(step, t - last);
    last = t;
  }
  return { sequentialMs, parallelMs, perCallMs, clockStepMs: step,
    msPerRead: [msPerRead[0], msPerRead[msPerRead.length >> 1], msPerRead[msPerRead.length - 1]] };
})()`;

async function measure(subject) {
  const caller = callers[subject.key];
  return withProgram(subject, async (app) => {
    await app.waitFor(caller.ready);
    await app.evaluate(caller.setup);
    // A wrong answer must not pass for a fast one.
    const answer = await app.evaluate(`(${caller.call})(${JSON.stringify(command)})`);
    if (subject.key === 'product' ? typeof answer !== 'string' : answer?.cmd !== command) {
      throw new Error(`${subject.label} answered ${JSON.stringify(answer)}`);
    }
    return app.evaluate(pageMeasurement(caller.call), { timeoutMs: 600000 });
  });
}

const results = { product: [], bare: [] };
console.log(`GUI round trip of '${command}': ${calls} calls per mode, ${options.runs} run(s) each; ${loadLine()}`);
for (let run = 0; run < options.runs; ++run) {
  const order = run % 2 === 0 ? subjects : [...subjects].reverse();
  for (const subject of order) {
    const result = await measure(subject);
    results[subject.key].push(result);
    console.log(`run ${run + 1} ${subject.label}: sequential ${fixed(result.sequentialMs, 0)} ms, ` +
      `parallel ${fixed(result.parallelMs, 0)} ms, per call median ${fixed(median(result.perCallMs) * 1000, 0)} µs ` +
      `p95 ${fixed(percentile(result.perCallMs, 95) * 1000, 0)} µs ` +
      `mean ${fixed(mean(result.perCallMs) * 1000, 0)} µs ` +
      `(page clock step ${fixed(result.clockStepMs, 3)} ms; one clock read min/median/max ` +
      `${result.msPerRead.map((ms) => fixed(ms * 1e6, 0)).join('/')} ns)`);
  }
}

// Per-call times are pooled over the runs; the rates are the median of the runs.
const summary = Object.fromEntries(subjects.map(({ key }) => {
  const perCall = results[key].flatMap((r) => r.perCallMs);
  return [key, {
    medianUs: median(perCall) * 1000,
    p95Us: percentile(perCall, 95) * 1000,
    sequentialPerSecond: median(results[key].map((r) => (calls / r.sequentialMs) * 1000)),
    parallelPerSecond: median(results[key].map((r) => (calls / r.parallelMs) * 1000)),
  }];
}));
const { product, bare } = summary;

console.log(loadLine());
console.log(`\nratio = torvane-workbench / bare_webview (times: lower is better; calls per second: higher is better)`);
printTable([
  ['metric', 'torvane-workbench', 'bare_webview', 'ratio'],
  ['per call, median (µs)', fixed(product.medianUs, 0), fixed(bare.medianUs, 0),
    fixed(ratio(product.medianUs, bare.medianUs), 2)],
  ['per call, p95 (µs)', fixed(product.p95Us, 0), fixed(bare.p95Us, 0), fixed(ratio(product.p95Us, bare.p95Us), 2)],
  ['sequential (calls/s)', fixed(product.sequentialPerSecond, 0), fixed(bare.sequentialPerSecond, 0),
    fixed(ratio(product.sequentialPerSecond, bare.sequentialPerSecond), 2)],
  ['parallel (calls/s)', fixed(product.parallelPerSecond, 0), fixed(bare.parallelPerSecond, 0),
    fixed(ratio(product.parallelPerSecond, bare.parallelPerSecond), 2)],
]);
console.log(`RESULT ${JSON.stringify({ benchmark: 'gui_roundtrip', runs: options.runs, calls, ...summary })}`);
