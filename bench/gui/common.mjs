// What both GUI benchmarks share: the command line, the two programs under comparison, and the statistics.
import os from 'node:os';
import { parseArgs } from 'node:util';
import { launch } from '../../tests/gui/driver/inspector.mjs';
import { startXvfb } from '../../tests/gui/driver/x11.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// --product EXE --bare EXE --frontend DIR [--runs N]; N also comes from TORVANE_BENCH_RUNS.
export function readOptions(defaultRuns) {
  const { values } = parseArgs({
    options: {
      product: { type: 'string' },
      bare: { type: 'string' },
      frontend: { type: 'string' },
      runs: { type: 'string', default: process.env.TORVANE_BENCH_RUNS ?? String(defaultRuns) },
    },
  });
  const runs = Number(values.runs);
  if (!values.product || !values.bare || !values.frontend || !(Number.isInteger(runs) && runs > 0)) {
    console.error('usage: node SCRIPT --product TORVANE_WORKBENCH --bare BARE_WEBVIEW --frontend FOLDER [--runs N]');
    process.exit(2);
  }
  return { ...values, runs };
}

// The two programs, showing the same page files: the product from its embedded table, the baseline from the folder.
export function programs({ product, bare, frontend }) {
  return [
    { key: 'product', label: 'torvane-workbench', exe: product, args: [] },
    { key: 'bare', label: 'bare_webview', exe: bare, args: ['bare://localhost/index.html', frontend] },
  ];
}

// Runs body(app, display) against a fresh program (exe, args, and optionally env and the start's timeoutMs) on a
// fresh private X server. `spawnedAt` (epoch ms) is taken just
// before the driver starts the program, after the X server is up, so the server's own start is not counted.
export async function withProgram(program, body) {
  const xvfb = await startXvfb();
  let app;
  try {
    const spawnedAt = Date.now();
    app = await launch({ exe: program.exe, args: program.args, env: program.env, timeoutMs: program.timeoutMs,
      display: xvfb.display });
    return await body(app, spawnedAt);
  } finally {
    if (app) {
      if (app.closeHelper && !app.exitStatus) await app.close().catch(() => null);
      await app.dispose();
    }
    await xvfb.stop();
  }
}

export const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

export function median(values) {
  return percentile(values, 50);
}

// Nearest-rank percentile.
export function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.ceil((p / 100) * sorted.length);
  return sorted[Math.min(sorted.length, Math.max(1, rank)) - 1];
}

export const ratio = (product, bare) => (bare > 0 ? product / bare : NaN);

export const fixed = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a');

// Prints rows of cells as an aligned text table; the first row is the header.
export function printTable(rows) {
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => String(row[column]).length)));
  for (const row of rows) {
    console.log(row.map((cell, column) => String(cell).padStart(widths[column])).join('  '));
  }
}

// The machine's load: other work running at the same time shows in every number here.
export function loadLine() {
  return `load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')} on ${os.availableParallelism()} cores`;
}
