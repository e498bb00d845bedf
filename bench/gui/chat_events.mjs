// Chat event relay: how fast and how late the pieces of a streamed chat turn reach the page's "chat-stream-delta"
// listener. The test build torvane-workbench-chat-fixture (tests/gui/chat) sends its chat turns to the fake
// chat-completions service on a fixed loopback port; the service writes each answer piece as its own chunk and
// stamps the write time (Date.now()) into the piece's text; the page listener records Date.now() when it gets the
// piece. Both clocks are the machine's wall clock; WebKit and Date.now() give whole milliseconds, so each latency
// is good to about ±1 ms.
//
//   node chat_events.mjs --exe .../torvane-workbench-chat-fixture --port 54398 --service .../fake-chat-service.mjs
//        [--runs N]   (default 3, or TORVANE_BENCH_RUNS; each run is one burst and one paced turn)
// TORVANE_BENCH_PIECES sets the burst size (default 2000).
//
// Turns, in one program, each in a fresh session:
//   burst  PIECES pieces written back to back: events per second from the first write to the last receipt, and
//          the latency of each piece (mostly the queue in front of it); "writes ms" is how long the service took
//          to write them all, "span ms" the first write to the last receipt
//   paced  200 pieces, 5 ms apart: the latency one piece adds on an otherwise idle relay
//   page   the burst's stream fetched and read by the page itself (no program in between): the floor the relay is
//          measured against; "relay/page" compares the burst with it from the same run
import { parseArgs } from 'node:util';
import { launch } from '../../tests/gui/driver/inspector.mjs';
import { chatEnv, deltaLine, startFakeChatService } from '../../tests/gui/chat/fake_service.mjs';
import { fixed, loadLine, median, percentile, printTable } from './common.mjs';

const { values } = parseArgs({
  options: {
    exe: { type: 'string' },
    port: { type: 'string' },
    service: { type: 'string' },
    runs: { type: 'string', default: process.env.TORVANE_BENCH_RUNS ?? '3' },
  },
});
const runs = Number(values.runs);
const burstPieces = Number(process.env.TORVANE_BENCH_PIECES ?? 2000);
if (!values.exe || !values.port || !values.service || !(Number.isInteger(runs) && runs > 0)) {
  console.error('usage: node chat_events.mjs --exe CHAT_FIXTURE --port PORT --service FAKE_SERVICE [--runs N]');
  process.exit(2);
}

const stamp = '@STAMP@';
const modes = [
  { key: 'burst', pieces: burstPieces, delayMs: 0 },
  { key: 'paced', pieces: 200, delayMs: 5 },
];
const pageMode = { key: 'page', pieces: burstPieces, delayMs: 0 };

// One turn of `pieces` answer pieces; returns the receipts matched with their write stamps.
async function turn(app, service, mode, index) {
  const prompt = `bench ${mode.key} ${index}`;
  const chunks = [];
  for (let i = 0; i < mode.pieces; i++) {
    chunks.push({ text: deltaLine({ content: `${i}:${stamp};` }), delayMs: mode.delayMs });
  }
  chunks.push({ text: 'data: [DONE]\n\n' });
  await service.setScripts([{ match: prompt, stamp, chunks }]);
  const { id: sessionId } = await app.evaluate(`__TORVANE_INTERNALS__.invoke('create_shared_session',
    ${JSON.stringify({ title: prompt, cwd: app.home, engine: null })})`);
  await app.evaluate(`(window.__benchReceipts = [], window.__benchSession = ${JSON.stringify(sessionId)}, true)`);
  await app.evaluate(`__TORVANE_INTERNALS__.invoke('send_chat_message',
    ${JSON.stringify({ sessionId, userPrompt: prompt })})`, { timeoutMs: 120000 });
  await app.waitFor(`window.__benchReceipts.some((r) => r[1] === null)`, { timeoutMs: 30000 });
  const receipts = await app.evaluate('window.__benchReceipts');
  const pieces = receipts.filter(([, delta]) => delta !== null && delta !== '');
  if (pieces.length !== mode.pieces) throw new Error(`${mode.key}: ${pieces.length} of ${mode.pieces} pieces arrived`);
  return pieces.map(([receivedAt, delta], i) => {
    const match = /^(\d+):(\d+);$/.exec(delta);
    if (!match || Number(match[1]) !== i) throw new Error(`${mode.key}: piece ${i} arrived as ${delta}`);
    return { writtenAt: Number(match[2]), receivedAt };
  });
}

// The same burst, fetched by the page from the service and read piece by piece as it arrives.
async function pageTurn(app, service, mode, index) {
  const prompt = `bench page ${index}`;
  const chunks = [];
  for (let i = 0; i < mode.pieces; i++) {
    chunks.push({ text: deltaLine({ content: `${i}:${stamp};` }), delayMs: mode.delayMs });
  }
  chunks.push({ text: 'data: [DONE]\n\n' });
  await service.setScripts([{ match: prompt, stamp, chunks, headers: { 'access-control-allow-origin': '*' } }]);
  const receipts = await app.evaluate(`(async () => {
    const receipts = [];
    const response = await fetch('http://127.0.0.1:${values.port}/v1/chat/completions',
      { method: 'POST', body: ${JSON.stringify(prompt)} });
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let text = '';
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      text += decoder.decode(value, { stream: true });
      let end;
      while ((end = text.indexOf('\\n\\n')) >= 0) {
        const line = text.slice(0, end);
        text = text.slice(end + 2);
        if (!line.startsWith('data: ') || line === 'data: [DONE]') continue;
        receipts.push([Date.now(), JSON.parse(line.slice(6)).choices[0].delta.content]);
      }
    }
    return receipts;
  })()`, { timeoutMs: 120000 });
  if (receipts.length !== mode.pieces) throw new Error(`page: ${receipts.length} of ${mode.pieces} pieces arrived`);
  return receipts.map(([receivedAt, delta], i) => {
    const match = /^(\d+):(\d+);$/.exec(delta);
    if (!match || Number(match[1]) !== i) throw new Error(`page: piece ${i} arrived as ${delta}`);
    return { writtenAt: Number(match[2]), receivedAt };
  });
}

function summarise(pieces) {
  const latencies = pieces.map((p) => p.receivedAt - p.writtenAt);
  const spanMs = pieces.at(-1).receivedAt - pieces[0].writtenAt;
  return {
    writeMs: pieces.at(-1).writtenAt - pieces[0].writtenAt,
    eventsPerSecond: spanMs > 0 ? (pieces.length * 1000) / spanMs : NaN,
    spanMs,
    median: median(latencies),
    p95: percentile(latencies, 95),
    max: Math.max(...latencies),
  };
}

const service = await startFakeChatService(values.service, Number(values.port));
let app;
const results = { burst: [], paced: [], page: [] };
try {
  app = await launch({ exe: values.exe, env: chatEnv });
  // The page listener: one array push per event, receipt time first; the final event marks the end with null.
  await app.evaluate(`(async () => {
    window.__benchReceipts = [];
    await __TORVANE_INTERNALS__.event.listen('chat-stream-delta', (e) => {
      const p = e.payload;
      if (p.sessionId !== window.__benchSession) return;
      window.__benchReceipts.push([Date.now(), p.stage === 'done' ? null : p.delta]);
    });
    return true;
  })()`);
  // One short turn first so that the first timed one does not pay for the first connection and code paths.
  await turn(app, service, { key: 'warm-up', pieces: 20, delayMs: 0 }, 0);
  for (let run = 1; run <= runs; run++) {
    for (const mode of modes) results[mode.key].push(summarise(await turn(app, service, mode, run)));
    results.page.push(summarise(await pageTurn(app, service, pageMode, run)));
  }
} finally {
  if (app) {
    if (app.closeHelper && !app.exitStatus) await app.close().catch(() => null);
    await app.dispose();
  }
  service.stop();
}

console.log(`chat-stream-delta relay: fake service write → page listener, ${runs} run(s); ${loadLine()}`);
const rows = [['turn', 'run', 'pieces', 'writes ms', 'span ms', 'events/s', 'median ms', 'p95 ms', 'max ms']];
for (const mode of [...modes, pageMode]) {
  results[mode.key].forEach((r, i) => rows.push([mode.key, i + 1, mode.pieces, r.writeMs, r.spanMs, fixed(r.eventsPerSecond, 0),
    fixed(r.median, 0), fixed(r.p95, 0), fixed(r.max, 0)]));
}
printTable(rows);
for (const mode of [...modes, pageMode]) {
  const list = results[mode.key];
  console.log(`${mode.key}: median of runs ${fixed(median(list.map((r) => r.eventsPerSecond)), 0)} events/s, ` +
    `latency median ${fixed(median(list.map((r) => r.median)), 0)} ms, ` +
    `p95 ${fixed(median(list.map((r) => r.p95)), 0)} ms`);
}
const ofRuns = (key, field) => median(results[key].map((r) => r[field]));
console.log(`relay/page: ${fixed(ofRuns('burst', 'eventsPerSecond') / ofRuns('page', 'eventsPerSecond'), 2)}× the events/s, ` +
  `${fixed(ofRuns('page', 'median') / ofRuns('burst', 'median'), 2)}× the page's median latency (above 1 is better)`);
