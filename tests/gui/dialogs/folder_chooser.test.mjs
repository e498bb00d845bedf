// The folder chooser as a user meets it: the command opens a real GTK file
// chooser window, Escape cancels it (the page gets null) and a typed folder
// path picks that folder (the page gets its path). Keys reach the dialog
// through xdotool (XTest), the way a keyboard would. An exit request with the chooser open ends the program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { xdotool as runXdotool } from '../driver/x11.mjs';

const [exe] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let app;
let mainWindow;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'torvane-chooser-'));
  app = await launch({ exe });
  mainWindow = (await app.windowInfo()).id;
});

after(async () => {
  await app?.dispose();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const xdotool = (...args) => runXdotool(app.display, ...args);

// Starts the command without waiting for its answer: the page keeps the promise until the dialog closes.
async function openChooser(target = app, main = mainWindow) {
  await target.evaluate(`(globalThis.__chosenFolder = __TORVANE_INTERNALS__.invoke('select_project_folder')
    .then((value) => ({ value }), (error) => ({ error: String(error) })), true)`);
  const deadline = Date.now() + 15000;
  for (;;) {
    const dialog = (await target.windows()).find((w) => w.id !== main);
    if (dialog) {
      // With no window manager, keys go to the window that holds the input focus.
      await runXdotool(target.display, 'windowfocus', '--sync', String(parseInt(dialog.id, 16)));
      return dialog;
    }
    assert.ok(Date.now() < deadline, 'no folder chooser window appeared');
    await sleep(100);
  }
}

async function chooserAnswer() {
  return app.evaluate('globalThis.__chosenFolder', { timeoutMs: 15000 });
}

async function waitUntilClosed(dialog) {
  const deadline = Date.now() + 10000;
  while ((await app.windows()).some((w) => w.id === dialog.id)) {
    assert.ok(Date.now() < deadline, 'the folder chooser window stayed open');
    await sleep(100);
  }
}

test('Escape cancels the folder chooser and the page gets null', async () => {
  const dialog = await openChooser();
  assert.equal(dialog.title, 'Select Project Folder');
  // The page stays answerable while the dialog waits for the user.
  assert.equal(await app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:app|version')`), '0.1.5');
  // GTK draws the dialog a moment after mapping it; the picture is kept with TORVANE_GUI_KEEP=1.
  await sleep(500);
  const shot = await app.screenshot(path.join(app.sandbox.root, 'folder-chooser.png'), { windowId: dialog.id });
  assert.deepEqual(shot, { width: dialog.width, height: dialog.height });

  await xdotool('key', 'Escape');
  assert.deepEqual(await chooserAnswer(), { value: null });
  await waitUntilClosed(dialog);
});

test('a folder path typed into the chooser is the answer', async () => {
  const folder = path.join(scratch, 'my project');
  fs.mkdirSync(folder);
  const dialog = await openChooser();
  await sleep(300);
  // The chooser opens on Recent, where a typed location is not taken: go to the home folder first, then open the
  // location entry, type the path and accept it.
  await xdotool('key', 'alt+Home');
  await sleep(300);
  await xdotool('key', 'ctrl+l');
  await sleep(300);
  await xdotool('type', '--delay', '10', folder);
  await sleep(500);
  await xdotool('key', 'Return');
  assert.deepEqual(await chooserAnswer(), { value: folder });
  await waitUntilClosed(dialog);
});

// The exit goes ahead with the chooser open: the dialog ends as cancelled and the program ends with the code asked
// for. Each case has a program of its own, started without a session bus so that its exit status is its own.
const exitRequests = [
  ['SIGTERM', (program) => process.kill(program.pid, 'SIGTERM'), 0],
  // The inspector's connection may go with the program before the evaluation is answered.
  ['plugin:process|exit with a code', (program) => program.evaluate(
    `(__TORVANE_INTERNALS__.invoke('plugin:process|exit', { code: 7 }), true)`).catch(() => {}), 7],
];
for (const [name, requestExit, code] of exitRequests) {
  test(`${name} with the folder chooser open ends the program`, async () => {
    const program = await launch({ exe, dbus: false });
    try {
      const main = (await program.windowInfo()).id;
      await openChooser(program, main);
      await requestExit(program);
      assert.deepEqual(await program.waitForExit({ timeoutMs: 15000 }), { code, signal: null },
        `the program is still running\n${program.output()}`);
    } finally {
      await program.dispose();
    }
  });
}
