// Checks the GUI test driver against bare_webview, a plain WebKitGTK window, so driver faults show up apart from
// faults of the shell.
//
//   TORVANE_GUI_CLOSE_WINDOW=.../x11_close_window node selftest.mjs BARE_WEBVIEW PAGE_FOLDER
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, PageError } from './inspector.mjs';

const [exe, pageFolder] = process.argv.slice(2);
let app;
let scratch;

before(async () => {
  assert.ok(exe && pageFolder, 'usage: selftest.mjs BARE_WEBVIEW PAGE_FOLDER');
  scratch = await fs.mkdtemp(path.join(os.tmpdir(), 'torvane-gui-selftest-'));
  app = await launch({ exe, args: ['bare://localhost/index.html', pageFolder] });
});

after(async () => {
  await app?.dispose();
  if (scratch) await fs.rm(scratch, { recursive: true, force: true });
});

test('evaluate returns the JSON value of plain and awaited expressions', async () => {
  const cases = [
    ['1 + 1', 2],
    ['document.title', 'driver self-test'],
    ['new Promise((resolve) => setTimeout(() => resolve({ a: [1, "x", null], b: true }), 50))',
      { a: [1, 'x', null], b: true }],
    ['await Promise.resolve(5) + 1', 6],
    ['undefined', undefined],
    ['"line // not a comment"', 'line // not a comment'],
  ];
  for (const [expression, expected] of cases) {
    assert.deepEqual(await app.evaluate(expression), expected, expression);
  }
});

test('evaluate turns page throws and rejections into PageError with the thrown value', async () => {
  const cases = [
    ['Promise.reject("no such command")', 'no such command'],
    ['(async () => { throw new TypeError("boom"); })()', 'TypeError: boom'],
    ['missingName.x', "ReferenceError: Can't find variable: missingName"],
  ];
  for (const [expression, expected] of cases) {
    await assert.rejects(app.evaluate(expression), (error) => error instanceof PageError && error.value === expected,
      expression);
  }
  await assert.rejects(app.evaluate('1 +'), PageError, 'a syntax error is a page error too');
});

test('a script message goes to the native side and its answer comes back', async () => {
  const message = { text: 'grüße ✓ "quoted"', list: [1, 2.5, null], nested: { deep: [true] } };
  assert.deepEqual(await app.evaluate(`echo(${JSON.stringify(message)})`), message);
});

test('the window is found with its title and size', async () => {
  const info = await app.windowInfo();
  assert.equal(info.title, 'bare_webview');
  assert.equal(info.width, 800);
  assert.equal(info.height, 600);
  assert.equal((await app.windows()).length, 1, 'WebKit helper windows are not listed');
});

test('screenshots of the screen and of the window are PNG files of the right size', async () => {
  const screen = path.join(scratch, 'screen.png');
  assert.deepEqual(await app.screenshot(screen), { width: 1280, height: 1024 });
  const bytes = await fs.readFile(screen);
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const { id } = await app.windowInfo();
  assert.deepEqual(await app.screenshot(path.join(scratch, 'window.png'), { windowId: id }),
    { width: 800, height: 600 });
});

test('evaluate follows the page to a new process after a navigation to another origin', async () => {
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<!doctype html><title>other origin</title><p>other</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const address = `http://127.0.0.1:${server.address().port}/`;
    await app.send('Page.navigate', { url: address });
    await app.waitFor(`location.href === ${JSON.stringify(address)} && document.readyState === 'complete'`);
    assert.equal(await app.evaluate('document.title'), 'other origin');
    await app.send('Page.navigate', { url: 'bare://localhost/index.html' });
    await app.waitFor(`typeof echo === 'function' && document.readyState === 'complete'`);
    assert.deepEqual(await app.evaluate('echo("back")'), 'back');
  } finally {
    server.close();
  }
});

test('closing the window like a user ends the program with status 0', async () => {
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
