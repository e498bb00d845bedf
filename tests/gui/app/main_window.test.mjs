// The real program in a real window: the embedded page, the bridge and its
// call check, and a clean exit when the window is closed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { pageInvoke, rejection } from '../driver/page_commands.mjs';

const [exe] = process.argv.slice(2);
let app;

before(async () => {
  app = await launch({ exe });
});

after(async () => {
  await app?.dispose();
});

const invoke = pageInvoke(() => app);

test('window "main" shows the embedded page at 1280 x 860', async () => {
  const info = await app.windowInfo();
  assert.equal(info.title, 'Torvane Workbench');
  assert.equal(info.width, 1280);
  assert.equal(info.height, 860);
  assert.equal(await app.evaluate('location.href'), 'torvane://localhost/index.html');
  assert.equal(await app.evaluate('document.title'), 'Torvane Workbench');
  // The page's module ran and rendered its header bar.
  await app.waitFor('document.querySelector("[data-torvane-drag-region]") !== null');
  // The setup hook created the store.
  assert.ok(fs.statSync(path.join(app.storageDir, 'sessions')).isDirectory());
});

test('the page reaches plugin and own commands through the bridge', async () => {
  assert.equal(await invoke('plugin:app|version'), '0.1.5');
  assert.equal(await rejection(invoke('no_such_command')), 'Command no_such_command not found');
  assert.equal(await rejection(invoke('plugin:window|set_title', { title: 'x' })),
    'Command plugin:window|set_title not allowed by ACL');
  assert.equal(
    await rejection(invoke('pin_session', { sessionId: 'a', pinned: 'yes' })),
    'invalid args `pinned` for command `pin_session`: invalid type: string "yes", expected a boolean');
  // A task command reads its arguments on a worker thread and answers from there.
  assert.equal(
    await rejection(invoke('send_chat_message', { sessionId: 'a' })),
    'invalid args `userPrompt` for command `send_chat_message`: command send_chat_message missing required key userPrompt');
  // Raw byte bodies are refused by commands that read arguments.
  assert.equal(
    await rejection(app.evaluate('__TORVANE_INTERNALS__.invoke("remove_session", new Uint8Array([1, 2]))')),
    'invalid args `sessionId` for command `remove_session`: command remove_session expected a value for key sessionId but the IPC call used a bytes payload');
});

test('calls whose texts hold lone surrogates are answered, with U+FFFD in their place', async () => {
  // Each argument object is written as script text, so that the page itself makes the lone surrogates.
  const cases = [
    ['{ path: "/tmp/a\\ud800" }', 'a\ufffd'],
    ['{ path: "/tmp/\\udc00b" }', '\ufffdb'],
    ['{ path: "/tmp/c", ["\\ud800"]: 1 }', 'c'],
    ['{ path: "/tmp/\\ud83d\\ude00" }', '\ud83d\ude00'],
  ];
  for (const [args, name] of cases) {
    const call = `__TORVANE_INTERNALS__.invoke("plugin:path|basename", ${args})`;
    assert.equal(await app.evaluate(call, { timeoutMs: 5000 }), name, args);
  }
});

test('answers carry every text as it was, in short replies and in replies of megabytes', async () => {
  // [what, text, times]: the text repeated `times` times, in the page (the inspector takes no scripts of megabytes).
  const texts = [
    ['line and paragraph separators', 'a\u2028b\u2029c', 1],
    ['a closing script tag', '</script><script>throw 1</script>', 1],
    ['quotes and backslashes', 'say "hi" \\ \\" \\u0041 \' `', 1],
    ['characters outside the BMP', '\u{1F600} \u{1D518} 服务', 1],
    ['control characters', '\u0000\u0001\t\n\u007f', 1],
    ['template and script syntax', '${x}` */ // <!--', 1],
    // Two megabytes: the reply that creates it and the listing are as long.
    ['a title of megabytes', '\u2028"\\</script>\u{1F600}', 100000],
  ];
  const wrong = await app.evaluate(`(async () => {
    const invoke = __TORVANE_INTERNALS__.invoke;
    const wrong = [];
    const created = new Map();
    for (const [what, piece, times] of ${JSON.stringify(texts)}) {
      const text = piece.repeat(times);
      const session = await invoke('create_shared_session', { title: text, cwd: '/tmp', engine: null });
      if (session.title !== text) wrong.push(what + ': the created session');
      created.set(session.id, [what, text]);
      const refused = await invoke('no such ' + text).then(() => null, (error) => error);
      if (refused !== 'Command no such ' + text + ' not found') wrong.push(what + ': the refusal');
    }
    const listed = await invoke('list_shared_sessions');
    for (const [id, [what, text]] of created) {
      if (listed.find((s) => s.id === id)?.title !== text) wrong.push(what + ': the listing');
      await invoke('remove_session', { sessionId: id });
    }
    return wrong;
  })()`, { timeoutMs: 60000 });
  assert.deepEqual(wrong, []);
});

test('the session commands work through the bridge', async () => {
  const info = await invoke('get_storage_info');
  assert.equal(info.storage_dir, app.storageDir);
  assert.equal(info.is_sandbox_isolated, false);
  const created = await invoke('create_shared_session', { title: 'Bridge check', cwd: app.home, engine: null });
  assert.equal(created.title, 'Bridge check');
  const line = await invoke('append_session_message', { sessionId: created.id, role: 'user', content: 'hello' });
  assert.equal(line.type, 'message');
  const read = await invoke('read_session_messages', { sessionId: created.id });
  assert.deepEqual(read.messages.map((m) => m.text ?? m.content), ['hello']);
  assert.equal(await invoke('pin_session', { sessionId: created.id, pinned: true }), null);
  assert.equal(await invoke('rename_session', { sessionId: created.id, newTitle: 'Renamed' }), null);
  let listed = (await invoke('list_shared_sessions')).find((s) => s.id === created.id);
  assert.equal(listed.pinned, true);
  assert.equal(listed.title, 'Renamed');
  // Without a key the chat turn answers at once and records both turns.
  const chat = await invoke('send_chat_message', { sessionId: created.id, userPrompt: 'hi' });
  assert.equal(typeof chat.text, 'string');
  assert.equal(chat.usage, null);
  const after = await invoke('read_session_messages', { sessionId: created.id });
  assert.deepEqual(after.messages.map((m) => m.role), ['user', 'user', 'assistant']);
  assert.equal(await invoke('remove_session', { sessionId: created.id }), null);
  listed = (await invoke('list_shared_sessions')).find((s) => s.id === created.id);
  assert.equal(listed, undefined);
  // daemon_info answers at once, with the default address while no daemon runs.
  const daemon = await invoke('daemon_info');
  assert.equal(daemon.url, 'http://127.0.0.1:54321');
});

test('the project and daemon-file commands work through the bridge', async () => {
  const made = await invoke('create_new_project', { name: 'bridge-demo', path: '' });
  assert.equal(made.name, 'bridge-demo');
  assert.equal(made.path, path.join(app.home, '.torvane', 'workspaces', 'bridge-demo'));
  assert.equal(await invoke('pin_project', { name: 'bridge-demo', pinned: true }), null);
  let listed = (await invoke('list_all_projects')).find((p) => p.name === 'bridge-demo');
  assert.equal(listed.pinned, true);
  assert.equal(await invoke('remove_project', { name: 'bridge-demo' }), null);
  listed = (await invoke('list_all_projects')).find((p) => p.name === 'bridge-demo');
  assert.equal(listed, undefined);
  assert.deepEqual(await invoke('read_shared_events', { limit: 5 }), []);
  await invoke('read_shared_findings');
  await invoke('read_shared_credentials');
  assert.match(await rejection(invoke('create_permanent_worktree', { projectPath: app.home, worktreeName: '--force' })),
    /must not begin with "-"/);
});

// Pages of another origin reach the call check only in windows of their own (the sign-in window's test shows them
// refused); the main window never shows one.
test('window "main" refuses to show a page of another origin', async () => {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>foreign</title><p>foreign page</p>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  try {
    const url = `http://127.0.0.1:${server.address().port}/`;
    await app.evaluate('(window.__before = true)');
    app.send('Page.navigate', { url });
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual(await app.evaluate('({ href: location.href, same: window.__before === true })'),
      { href: 'torvane://localhost/index.html', same: true });
    assert.equal(await invoke('plugin:app|version'), '0.1.5');
  } finally {
    server.close();
  }
});

test('closing the window ends the program with status 0', async () => {
  const exit = await app.close();
  assert.deepEqual(exit, { code: 0, signal: null });
});
