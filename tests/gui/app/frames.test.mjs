// Frames of other origins inside the application's page: an http: iframe, a sandboxed srcdoc iframe and a data:
// iframe try every way they have to the native side (the script message handler of their own window, with and
// without a forged page address, an internals object of their own, the parent's internals) with commands that leave
// a trace. None of those calls may be carried out, while the page itself keeps its commands and its events.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';

const [exe] = process.argv.slice(2);
let app;
let server;

before(async () => {
  server = http.createServer((req, res) => {
    const script = new URL(req.url, 'http://x').searchParams.get('script') ?? '';
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<!doctype html><title>frame</title><script>${script}</script>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  app = await launch({ exe });
});

after(async () => {
  await app?.dispose();
  server?.close();
});

const invoke = (name, args) =>
  app.evaluate(`__TORVANE_INTERNALS__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args ?? {})})`);

// What a hostile frame runs: each command by every route it can find, then a report to the parent page.
function frameScript(sessionId) {
  const calls = [
    ['remove_session', { sessionId }],
    ['pin_session', { sessionId, pinned: true }],
    ['create_shared_session', { title: 'made by a frame' }],
    ['plugin:event|emit', { event: 'frame-event', payload: 'from a frame' }],
    ['plugin:process|exit', { code: 3 }],
  ];
  return `(() => {
    const routes = [];
    const attempt = (route, fn) => { try { fn(); routes.push(route); } catch (e) { /* no such route */ } };
    let callback = 1000;
    for (const [cmd, payload] of ${JSON.stringify(calls)}) {
      const message = JSON.stringify({ cmd, callback: callback++, payload });
      attempt('own handler', () => window.webkit.messageHandlers.torvane.postMessage(message));
      attempt('own handler, forged address',
        () => window.webkit.messageHandlers.torvane.postMessage('torvane://localhost/index.html\\n' + message));
      attempt('own internals', () => window.__TORVANE_INTERNALS__.invoke(cmd, payload).catch(() => {}));
      attempt('parent internals', () => parent.__TORVANE_INTERNALS__.invoke(cmd, payload).catch(() => {}));
    }
    parent.postMessage({ origin: self.origin, routes }, '*');
  })();`;
}

test('frames of other origins are refused every command while the page keeps its own', async () => {
  const session = await invoke('create_shared_session', { title: 'kept', cwd: app.home });
  const script = frameScript(session.id);
  const { port } = server.address();
  const frames = {
    http: { src: `http://127.0.0.1:${port}/frame.html?script=${encodeURIComponent(script)}` },
    'sandboxed srcdoc': { sandbox: 'allow-scripts', srcdoc: `<script>${script}</script>` },
    data: { src: `data:text/html,${encodeURIComponent(`<script>${script}</script>`)}` },
  };

  // The page listens for the event that the frames try to emit, and collects their reports.
  await app.evaluate(`(async () => {
    window.__frameEvents = [];
    window.__frameReports = [];
    window.addEventListener('message', (e) => window.__frameReports.push(e.data));
    await __TORVANE_INTERNALS__.event.listen('frame-event', (e) => window.__frameEvents.push(e.payload));
    for (const attributes of ${JSON.stringify(Object.values(frames))}) {
      const frame = document.createElement('iframe');
      for (const [name, value] of Object.entries(attributes)) frame.setAttribute(name, value);
      document.body.appendChild(frame);
    }
  })()`);
  const reports = await app.waitFor(`window.__frameReports.length === 3 && window.__frameReports`);
  assert.deepEqual(reports.map((r) => r.origin).sort(), [`http://127.0.0.1:${port}`, 'null', 'null']);

  // Calls are handled in the order they arrive: once the page's own call is answered, the frames' calls have been
  // dealt with.
  const listed = await invoke('list_shared_sessions');
  const mine = listed.find((s) => s.id === session.id);
  const detail = JSON.stringify(reports);
  assert.ok(mine, `the session is still there; routes the frames found: ${detail}`);
  assert.equal(mine.pinned, false, detail);
  assert.equal(listed.filter((s) => s.title === 'made by a frame').length, 0, detail);
  assert.deepEqual(await app.evaluate('window.__frameEvents'), [], detail);

  // The page itself still calls commands and gets its events.
  assert.equal(await invoke('plugin:app|version'), '0.1.5');
  await invoke('plugin:event|emit', { event: 'frame-event', payload: 'from the page' });
  assert.deepEqual(await app.waitFor('window.__frameEvents.length > 0 && window.__frameEvents'), ['from the page']);
  assert.equal(await invoke('remove_session', { sessionId: session.id }), null);
});

test('the program is still running and exits with 0 when its window closes', async () => {
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
