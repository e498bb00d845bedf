// The tray as a panel meets it: the real program on a private session bus, a panel of our own (tray_host.py) that
// implements org.kde.StatusNotifierWatcher and appears only after the program has started. The item registers,
// its properties and menu read back, a left click (Activate) and the menu items act on window "main" and on the
// page's listeners, and quit ends the program after stopping the sidecars it started.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { makeSidecarHome } from '../driver/sidecar_home.mjs';
import { startPrivateBus } from '../driver/private_bus.mjs';
import { startOpenbox, startXvfb, xdotool } from '../driver/x11.mjs';
import { startTrayHost } from './tray_host.mjs';

const [exe, fixtures] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const kEvents = ['tray-trigger-scan', 'tray-show-status', 'tray-show-settings'];
let bus;
let xvfb;
let wm;
let app;
let host;
let home;
let menuIds; // label -> dbusmenu id

before(async () => {
  let web;
  ({ home, web } = makeSidecarHome(fixtures, 'torvane-tray-'));
  bus = await startPrivateBus();
  // A window manager, so that "main" can be minimized out of sight and brought back the way a desktop does.
  xvfb = await startXvfb();
  wm = await startOpenbox(xvfb.display);
  app = await launch({ exe, dbus: false, display: xvfb.display,
    env: { HOME: home, TORVANE_WEB_ROOT: web, DBUS_SESSION_BUS_ADDRESS: bus.address } });
  // Every tray event the page hears.
  await app.evaluate(`(async () => {
    window.__trayEvents = [];
    for (const name of ${JSON.stringify(kEvents)}) {
      await __TORVANE_INTERNALS__.event.listen(name, (e) =>
        window.__trayEvents.push({ event: e.event, payload: e.payload }));
    }
    return true;
  })()`);
  // The panel comes after the program: the item waits for a watcher to appear.
  host = await startTrayHost(bus.address);
});

after(async () => {
  await host?.stop();
  await app?.dispose();
  await wm?.stop();
  await xvfb?.stop();
  await bus?.stop();
  fs.rmSync(home, { recursive: true, force: true });
});

const windowState = () => app.evaluate(`Promise.all(['is_visible', 'is_minimized', 'is_focused']
  .map((q) => __TORVANE_INTERNALS__.invoke('plugin:window|' + q)))
  .then(([visible, minimized, focused]) => ({ visible, minimized, focused }))`);

async function waitForState(wanted, what) {
  const deadline = Date.now() + 10000;
  for (let state = await windowState(); ; state = await windowState()) {
    if (Object.entries(wanted).every(([key, value]) => state[key] === value)) return;
    assert.ok(Date.now() < deadline, `${what}: ${JSON.stringify(state)}`);
    await sleep(100);
  }
}

// Minimizes "main" through the window manager: it is out of sight and has no focus.
async function hideMain() {
  const [id] = (await xdotool(app.display, 'search', '--sync', '--name', '^Torvane Workbench$')).trim().split('\n');
  await xdotool(app.display, 'windowminimize', '--sync', id);
  await waitForState({ minimized: true, focused: false }, 'main is minimized');
}

const shownAndFocused = () => waitForState({ visible: true, minimized: false, focused: true }, 'main is shown and focused');

test('the item registers once a watcher appears, and reads back its id, tooltip and icon', async () => {
  const item = await host.request({ op: 'wait_item', timeout: 20 });
  assert.match(item.service, /^org\.kde\.StatusNotifierItem-\d+-1$/);
  const p = await host.request({ op: 'properties' });
  assert.equal(p.Id, 'torvane-tray');
  assert.equal(p.ToolTip[2], 'Torvane AI Security Workbench');
  assert.equal(p.ItemIsMenu, false);
  assert.equal(p.IconPixmap.length, 1);
  const [width, height, bytes] = p.IconPixmap[0];
  assert.deepEqual([width, height, bytes.length], [32, 32, 32 * 32 * 4]);
  assert.ok(bytes.some((b) => b !== 0), 'the icon is not blank');
});

test('the menu has the five items in order with their texts', async () => {
  const layout = await host.request({ op: 'layout' });
  assert.deepEqual(layout.map((i) => i.properties.label),
    ['Show Workbench', 'Run Quick Scan', 'Security Status: Protected', 'Settings', 'Quit Torvane']);
  for (const { properties } of layout) {
    assert.notEqual(properties.enabled, false);
    assert.notEqual(properties.visible, false);
    assert.equal(properties.type ?? 'standard', 'standard', 'no separators');
    assert.equal(properties.shortcut, undefined, 'no accelerators');
  }
  menuIds = Object.fromEntries(layout.map((i) => [i.properties.label, i.id]));
});

test('a left click (Activate) shows and focuses a minimized main and emits nothing', async () => {
  await hideMain();
  await host.request({ op: 'call', method: 'Activate', args: [10, 10] });
  await shownAndFocused();
  await sleep(300);
  assert.deepEqual(await app.evaluate('window.__trayEvents'), []);
});

test('a right click (ContextMenu) and a middle click leave a minimized main minimized', async () => {
  await hideMain();
  await host.request({ op: 'call', method: 'ContextMenu', args: [10, 10] });
  await host.request({ op: 'call', method: 'SecondaryActivate', args: [10, 10] });
  await sleep(300);
  assert.equal((await windowState()).minimized, true);
  await host.request({ op: 'call', method: 'Activate', args: [10, 10] });
  await shownAndFocused();
});

test('show brings main forward and emits nothing', async () => {
  await hideMain();
  await host.request({ op: 'click', id: menuIds['Show Workbench'] });
  await shownAndFocused();
  await sleep(300);
  assert.deepEqual(await app.evaluate('window.__trayEvents'), []);
});

for (const [label, event] of [['Run Quick Scan', 'tray-trigger-scan'], ['Security Status: Protected', 'tray-show-status'],
  ['Settings', 'tray-show-settings']]) {
  test(`${label} shows main, then emits ${event} with payload null`, async () => {
    await app.evaluate('(window.__trayEvents = [], true)');
    await hideMain();
    await host.request({ op: 'click', id: menuIds[label] });
    await shownAndFocused();
    const heard = await app.waitFor('window.__trayEvents.length && window.__trayEvents');
    assert.deepEqual(heard, [{ event, payload: null }]);
  });
}

test('quit stops the sidecars the program started and ends it with 0', async () => {
  const daemonFile = path.join(app.storageDir, 'daemon.json');
  const deadline = Date.now() + 20000;
  while (!fs.existsSync(daemonFile) && Date.now() < deadline) await sleep(100);
  assert.ok(fs.existsSync(daemonFile), 'the daemon was started');
  const { pid } = JSON.parse(fs.readFileSync(daemonFile, 'utf8'));
  await host.request({ op: 'click', id: menuIds['Quit Torvane'] });
  assert.deepEqual(await app.waitForExit({ timeoutMs: 15000 }), { code: 0, signal: null });
  assert.throws(() => process.kill(pid, 0), 'the daemon child ended');
  assert.equal(fs.existsSync(daemonFile), false, 'daemon.json removed');
  const web = await fetch('http://127.0.0.1:54320/__torvane_web_health').then(() => 'up', () => 'down');
  assert.equal(web, 'down', 'the Browser Web child ended');
});

test('without a session bus the program runs without a tray and says why', async () => {
  const lone = await launch({ exe, dbus: false, env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/torvane-bus' } });
  try {
    assert.equal(typeof (await lone.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:app|version')`)), 'string');
    assert.match(lone.output(), /Failed to setup system tray: \S/);
  } finally {
    await lone.dispose();
  }
});
