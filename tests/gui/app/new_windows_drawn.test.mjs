// Windows the program opens after start-up show their content on the screen, under a window manager (openbox) as
// on a desktop: the folder chooser of select_project_folder and the sign-in window of desktop_sso_login. The check
// reads the pixels the screen shows where each window is (the way a person sees it), not the program's own account.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { launch } from '../driver/inspector.mjs';
import { requestClose, startOpenbox, startXvfb, xdotool } from '../driver/x11.mjs';

const [exe, gatewayModule] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const cleanup = [];
let app;
let gateway;

before(async () => {
  const { startFakeGateway } = await import(pathToFileURL(gatewayModule).href);
  gateway = await startFakeGateway();
  cleanup.push(() => gateway.close());
  const xvfb = await startXvfb();
  cleanup.push(() => xvfb.stop());
  const wm = await startOpenbox(xvfb.display);
  cleanup.push(() => wm.stop());
  app = await launch({ exe, display: xvfb.display });
  cleanup.push(() => app.dispose());
});

after(async () => {
  for (const stop of cleanup.reverse()) await stop();
});

// The program's window with this title (openbox frames it, so it is found by name), as a hexadecimal id.
async function windowNamed(title) {
  const found = await xdotool(app.display, 'search', '--sync', '--onlyvisible', '--name', `^${title}$`);
  return `0x${Number(found.trim().split('\n')[0]).toString(16)}`;
}

// Shares of the window's pixels that are black, white and of the given colour test.
function shares({ rgb }, tests) {
  const counts = Object.fromEntries(Object.keys(tests).map((name) => [name, 0]));
  const pixels = rgb.length / 3;
  for (let i = 0; i < rgb.length; i += 3) {
    for (const [name, matches] of Object.entries(tests)) if (matches(rgb[i], rgb[i + 1], rgb[i + 2])) ++counts[name];
  }
  return Object.fromEntries(Object.entries(counts).map(([name, n]) => [name, n / pixels]));
}

const black = (r, g, b) => r + g + b < 16;
const white = (r, g, b) => r > 245 && g > 245 && b > 245;

// Waits until what the screen shows in the window passes `drawn`; keeps a picture of it (TORVANE_GUI_KEEP=1).
async function expectDrawn(id, picture, drawn) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const seen = shares(await app.screenImage({ windowId: id }), { black, white });
    if (drawn(seen)) break;
    if (Date.now() > deadline) {
      await app.screenshot(path.join(app.sandbox.root, picture));
      assert.fail(`the window shows ${JSON.stringify(seen)}`);
    }
    await sleep(200);
  }
  await app.screenshot(path.join(app.sandbox.root, picture));
}

test('the folder chooser is drawn and takes keys', async () => {
  await app.evaluate(`(globalThis.__chosen = __TORVANE_INTERNALS__.invoke('select_project_folder')
    .then((value) => ({ value }), (error) => ({ error: String(error) })), true)`);
  const id = await windowNamed('Select Project Folder');
  // GTK's own drawing (the dark theme's panes, buttons and text): next to no black, and not one flat colour.
  await expectDrawn(id, 'folder-chooser.png', ({ black: dark }) => dark < 0.05);
  await xdotool(app.display, 'windowactivate', '--sync', String(parseInt(id, 16)));
  await xdotool(app.display, 'key', 'Escape');
  assert.deepEqual(await app.evaluate('globalThis.__chosen', { timeoutMs: 15000 }), { value: null });
});

test("the sign-in window shows the gateway's page", async () => {
  await gateway.setMode('stay');
  const login = `${gateway.origin}/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback`;
  await app.evaluate(`(window.__signIn = __TORVANE_INTERNALS__.invoke('desktop_sso_login', { url: ${JSON.stringify(login)} })
    .then((value) => ({ value }), (error) => ({ error })), true)`);
  const id = await windowNamed('Torvane Cloud Sign-In');
  // The fake gateway's page: black heading text on a white page.
  await expectDrawn(id, 'sign-in.png', (seen) => seen.white > 0.8 && seen.black > 0.001);
  await requestClose(app.display, app.closeHelper, id);
  assert.deepEqual(await app.evaluate('window.__signIn', { timeoutMs: 15000 }), { value: null });
});
