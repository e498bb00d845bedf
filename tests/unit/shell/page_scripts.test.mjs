// The page side of the bridge without a web view: the internals object and the relay run in two script contexts
// that share one document, as the page's world and the bridge's isolated world do, and the relay posts to a
// stand-in for the native message handler.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import vm from 'node:vm';

const scripts = path.join(import.meta.dirname, '../../../src/shell/scripts');
const source = (name) => fs.readFileSync(path.join(scripts, name), 'utf8');

// The relay of one document, in a context of its own (the bridge's world). Returns the texts that reached the
// handler and the relay's window, where the native side's scripts run.
function relayWorld(document, href) {
  const posted = [];
  const window = { webkit: { messageHandlers: { torvane: { postMessage: (text) => posted.push(text) } } } };
  vm.runInNewContext(source('bridge_relay.js'), { window, document, location: { href }, crypto, CustomEvent });
  return { posted, window };
}

// A page at `href`; `relay: false` leaves the relay out. Returns the page's internals object, the texts that
// reached the handler and `route`, which runs a script of the native side in the relay's world.
function page({ href = 'torvane://localhost/index.html', relay = true } = {}) {
  const document = new EventTarget();
  const bridge = relay ? relayWorld(document, href) : { posted: [], window: {} };
  const window = {};
  vm.runInNewContext(source('internals.js'), { window, document, CustomEvent, btoa, JSON });
  return {
    internals: window.__TORVANE_INTERNALS__,
    posted: bridge.posted,
    route: (documentId, message) => bridge.window.__TORVANE_ROUTE__(documentId, JSON.stringify(message)),
  };
}

// The document, address and call message of one posted text. A strict JSON reader must take the message: every
// key and string in it well formed (JSON.parse itself lets escaped lone surrogates through).
function message(text) {
  const first = text.indexOf('\n');
  const second = text.indexOf('\n', first + 1);
  const [documentId, href, json] = [text.slice(0, first), text.slice(first + 1, second), text.slice(second + 1)];
  assert.match(documentId, /^[0-9a-f]{32}$/);
  const value = JSON.parse(json);
  const strings = [];
  JSON.parse(json, (key, v) => { strings.push(key); if (typeof v === 'string') strings.push(v); return v; });
  for (const s of strings) assert.ok(s.isWellFormed(), JSON.stringify(s));
  return { documentId, href, value };
}

test('each call is posted with the address of the page that made it', () => {
  const { internals, posted } = page({ href: 'torvane://localhost/index.html#x' });
  internals.invoke('get_storage_info');
  internals.invoke('echo', { a: [1, 'line\nfeed'] });
  internals.invoke('echo', new Uint8Array([0, 255]));
  const calls = posted.map(message);
  const { documentId } = calls[0];
  assert.deepEqual(calls, [
    { documentId, href: 'torvane://localhost/index.html#x', value: { cmd: 'get_storage_info', callback: 1, payload: {} } },
    { documentId, href: 'torvane://localhost/index.html#x', value: { cmd: 'echo', callback: 2, payload: { a: [1, 'line\nfeed'] } } },
    { documentId, href: 'torvane://localhost/index.html#x', value: { cmd: 'echo', callback: 3, bytes: 'AP8=' } },
  ]);
});

test('texts that are not well formed are sent with U+FFFD in place of each lone surrogate', () => {
  const cases = [
    ['a\ud800b', 'a\ufffdb'],
    ['\udc00', '\ufffd'],
    ['\udc00\ud800', '\ufffd\ufffd'],
    ['\ud800\ud800\udc00', '\ufffd\ud800\udc00'],
    ['x\udbff', 'x\ufffd'],
    ['\ud83d\ude00 stays', '\ud83d\ude00 stays'],
    // Backslashes in the text are not escapes of their own.
    ['\\ud800', '\\ud800'],
    ['\\\ud800', '\\\ufffd'],
    ['\\\\ud800', '\\\\ud800'],
    ['\u0001\u2028', '\u0001\u2028'],
  ];
  const { internals, posted } = page();
  for (const [sent] of cases) internals.invoke('echo', { text: sent, [sent]: 1 });
  posted.forEach((text, i) => {
    const expected = cases[i][1];
    assert.deepEqual(message(text).value.payload, { text: expected, [expected]: 1 }, JSON.stringify(cases[i][0]));
  });
});

test('answers settle the page\'s calls once, and a call that nothing carries is rejected at once', async () => {
  const { internals } = page();
  const first = internals.invoke('a');
  const second = internals.invoke('b');
  internals.answer(2, false, 'refused');
  internals.answer(1, true, { ok: 1 });
  internals.answer(1, false, 'late');
  assert.deepEqual(await first, { ok: 1 });
  await assert.rejects(second, (e) => e === 'refused');

  const lone = page({ relay: false });
  await assert.rejects(lone.internals.invoke('a'), /the native bridge is not available/);
});

test('the relay carries only texts handed over as the bridge\'s event', () => {
  const document = new EventTarget();
  const { posted } = relayWorld(document, 'torvane://localhost/');
  const send = (type, detail) => !document.dispatchEvent(new CustomEvent(type, { detail, cancelable: true }));
  assert.equal(send('torvane-bridge-call', { cmd: 'x' }), false);
  assert.equal(send('other', '{}'), false);
  assert.equal(send('torvane-bridge-call', '{}'), true);
  assert.equal(posted.length, 1);
  assert.deepEqual(message(posted[0]), { documentId: posted[0].slice(0, 32), href: 'torvane://localhost/', value: {} });
});

test('answers and events reach only the document they are addressed to', async () => {
  // Two documents one after the other in the same window, as after a reload: both number their calls from 1.
  const earlier = page();
  const current = page();
  const earlierCall = earlier.internals.invoke('pick_folder');
  const currentCall = current.internals.invoke('sign_in');
  const [earlierId, currentId] = [message(earlier.posted[0]).documentId, message(current.posted[0]).documentId];
  assert.notEqual(earlierId, currentId);
  const heard = [];
  const handler = current.internals.transformCallback((m) => heard.push(m));

  // Everything meant for the earlier document is dropped by the current document's relay.
  current.route(earlierId, { callback: 1, ok: true, value: null });
  current.route(earlierId, { handler, message: 'for the earlier document' });
  current.route('', { callback: 1, ok: true, value: null });
  current.route(currentId, { handler, message: 'piece' });
  current.route(currentId, { callback: 1, ok: true, value: { accessToken: 'for the current document' } });
  assert.deepEqual(await currentCall, { accessToken: 'for the current document' });
  assert.deepEqual(heard, ['piece']);

  earlier.route(earlierId, { callback: 1, ok: false, value: 'cancelled' });
  await assert.rejects(earlierCall, (e) => e === 'cancelled');
});
