// The main window keeps the application's page, and every answer and event goes to the document that asked for it.
// A page of another origin never takes the main window's place: not by a script's navigation, a window.open, a link
// or a dropped link; a web link the user clicks opens in the default browser (a stand-in xdg-open records it). No
// navigation leaves it on an empty or error document (about:blank, addresses of the application's scheme that it
// does not serve, a redirect into it, a frame of another origin navigating the top). And
// a document that comes later (a reload) gets neither the answer of a call that an earlier one made (a sign-in that
// ends after the reload) nor the events of the earlier one's listeners.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { launch } from '../driver/inspector.mjs';
import { focusMainWindow, xdotool } from '../page/page_helpers.mjs';

const [exe, gatewayModule, dragHelper] = process.argv.slice(2);
const APP_PAGE = 'torvane://localhost/index.html';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'torvane-page-routing-'));
const opened = path.join(bin, 'opened');
fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`, { mode: 0o755 });
const openedAddresses = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

let app;
let gateway;
let foreign; // a site of another origin; it records what it was asked for
const foreignRequests = [];
const foreignAddress = (name) => `http://127.0.0.1:${foreign.address().port}/${name}`;

before(async () => {
  foreign = http.createServer((req, res) => {
    foreignRequests.push(req.url);
    if (req.url === '/to-app') {
      res.writeHead(302, { location: 'torvane://localhost/' });
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html' });
    // A frame that sends the top of the window elsewhere when it is clicked.
    if (req.url === '/blanking-frame') res.end(`<!doctype html><title>frame</title>
      <script>addEventListener('click', () => { top.location = 'about:blank'; });</script>`);
    else res.end('<!doctype html><title>foreign</title><p>another origin</p>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  const { startFakeGateway } = await import(pathToFileURL(gatewayModule).href);
  gateway = await startFakeGateway();
  app = await launch({ exe, env: { PATH: `${bin}:${process.env.PATH}` } });
});

after(async () => {
  await app?.dispose();
  await gateway?.close();
  foreign?.close();
  fs.rmSync(bin, { recursive: true, force: true });
});

// Marks the document the main window shows, so that a later look tells whether it is still the same one; returns
// what shownDocument() gives while it is.
let documentsMarked = 0;
async function markDocument() {
  const name = `document ${++documentsMarked}`;
  await app.evaluate(`(window.__documentName = ${JSON.stringify(name)}, true)`);
  return { href: APP_PAGE, name };
}
const shownDocument = () => app.evaluate('({ href: location.href, name: window.__documentName ?? null })');

// Reloads the main window and waits for the new document's page to be ready.
async function reload() {
  await app.evaluate('(location.reload(), true)').catch(() => {});
  await app.waitFor(`document.readyState === 'complete' && window.__documentName === undefined
    && window.__TORVANE_INTERNALS__ !== undefined`);
}

// Records every answer and event that reaches this document, by either entry of the page's side: the internals
// object's answer and runCallback, and the relay's hand-over event.
const recordArrivals = () => app.evaluate(`(() => {
  window.__arrived = [];
  const internals = window.__TORVANE_INTERNALS__;
  for (const name of ['answer', 'runCallback']) {
    const original = internals[name];
    internals[name] = (...args) => { window.__arrived.push(JSON.stringify(args)); return original(...args); };
  }
  document.addEventListener('torvane-bridge-reply', (e) => window.__arrived.push(String(e.detail)), true);
  return true;
})()`);

// Starts a sign-in in the post mode and waits for its loopback receiver; returns the receiver's port.
async function startSignIn() {
  const listenersBefore = await loopbackListeners();
  await gateway.setMode('post');
  const login = `${gateway.origin}/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback`;
  await app.evaluate(`(window.__signIn = __TORVANE_INTERNALS__.invoke('desktop_sso_login', { url: ${JSON.stringify(login)} })
    .then((value) => ({ value }), (error) => ({ error })), true)`);
  for (let i = 0; i < 100; ++i, await sleep(100)) {
    const added = (await loopbackListeners()).filter((port) => !listenersBefore.includes(port));
    if (added.length === 1) return added[0];
  }
  throw new Error('the sign-in opened no loopback receiver');
}

async function signInWindowGone() {
  for (let i = 0; i < 100; ++i, await sleep(100)) {
    if (!(await app.windows()).some((w) => w.title === 'Torvane Cloud Sign-In')) return;
  }
  throw new Error('the sign-in window is still there');
}

// The ports on which the program's processes listen on 127.0.0.1.
async function loopbackListeners() {
  const inodes = new Set();
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    let stat = '';
    try { stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch { continue; }
    if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) !== app.pid) continue;
    let fds = [];
    try { fds = fs.readdirSync(`/proc/${pid}/fd`); } catch { continue; }
    for (const fd of fds) {
      let link = '';
      try { link = fs.readlinkSync(`/proc/${pid}/fd/${fd}`); } catch { continue; }
      const inode = /^socket:\[(\d+)\]$/.exec(link)?.[1];
      if (inode) inodes.add(inode);
    }
  }
  const ports = [];
  for (const line of fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f[3] === '0A' && f[1]?.startsWith('0100007F:') && inodes.has(f[9])) ports.push(parseInt(f[1].slice(9), 16));
  }
  return ports;
}

test('scripts cannot take the main window to another origin, and a running call is answered in its document',
  async () => {
    const marked = await markDocument();
    const receiver = await startSignIn();
    const attempts = {
      'a script setting location': `location.href = ${JSON.stringify(foreignAddress('script'))}`,
      'a link with a target': `(() => {
        const a = document.createElement('a');
        a.href = ${JSON.stringify(foreignAddress('link'))};
        a.target = '_top';
        document.body.append(a);
        a.click();
      })()`,
      'window.open': `window.open(${JSON.stringify(foreignAddress('open'))}, 'elsewhere')`,
      'a script replacing the page': `location.replace(${JSON.stringify(foreignAddress('replace'))})`,
    };
    for (const [name, script] of Object.entries(attempts)) {
      await app.evaluate(`(${script}, true)`).catch(() => {});
      await sleep(1000);
      assert.deepEqual(await shownDocument(), marked, name);
    }
    assert.equal((await app.windows()).filter((w) => w.title === 'foreign').length, 0);
    assert.deepEqual(openedAddresses(), [], 'nothing the user asked for');

    // The sign-in that was running all along ends: its tokens reach the page that asked for them.
    await gateway.setReceiverPort(receiver);
    assert.deepEqual(await app.waitFor('window.__signIn', { timeoutMs: 20000 }),
      { value: { accessToken: 'at-posted', refreshToken: 'rt-posted', expiresIn: 1800 } });
    await signInWindowGone();
  });

test('a web link the user clicks opens in the default browser and the page stays', async () => {
  const marked = await markDocument();
  const address = foreignAddress('clicked');
  await app.evaluate(`(() => {
    const a = document.createElement('a');
    a.id = 'route-test-link';
    a.href = ${JSON.stringify(address)};
    a.textContent = 'external';
    a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px;z-index:100000;background:#fff;display:block';
    document.body.append(a);
    return true;
  })()`);
  await focusMainWindow(app);
  const { id } = await app.windowInfo();
  await xdotool(app, 'mousemove', '--window', String(parseInt(id, 16)), '50', '50');
  await xdotool(app, 'click', '1');
  for (let i = 0; i < 50 && !openedAddresses().includes(address); ++i) await sleep(100);
  assert.deepEqual(openedAddresses(), [address]);
  assert.deepEqual(await shownDocument(), marked);
  assert.ok(!foreignRequests.includes('/clicked'), 'the page itself never asked for the link');
  await app.evaluate(`(document.getElementById('route-test-link').remove(), true)`);
});

test('a link dropped on the main window does not take it anywhere', async () => {
  const marked = await markDocument();
  const address = foreignAddress('dropped');
  const main = await app.windowInfo();
  const source = spawn(dragHelper, [address, String(main.x + main.width - 200), String(main.y + 20)],
    { env: { ...process.env, DISPLAY: app.display }, stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve, reject) => {
      source.stdout.on('data', (chunk) => { if (String(chunk).includes('ready')) resolve(); });
      source.on('exit', (code) => reject(new Error(`the drag source ended with ${code}`)));
    });
    let helper;
    for (let i = 0; i < 50 && !helper; ++i, await sleep(100)) {
      helper = (await app.windows()).find((w) => w.title === 'drag source');
    }
    assert.ok(helper, 'the drag source shows no window');
    // Press on the source and carry the link, in small steps, to the middle of the page.
    const [fromX, fromY] = [helper.x + 40, helper.y + 40];
    const [toX, toY] = [main.x + Math.floor(main.width / 2), main.y + Math.floor(main.height / 2)];
    await xdotool(app, 'mousemove', String(fromX), String(fromY));
    await xdotool(app, 'mousedown', '1');
    for (let step = 1; step <= 20; ++step) {
      await xdotool(app, 'mousemove', String(Math.round(fromX + ((toX - fromX) * step) / 20)),
        String(Math.round(fromY + ((toY - fromY) * step) / 20)));
      await sleep(30);
    }
    await sleep(300);
    await xdotool(app, 'mouseup', '1');
    await sleep(1500);
  } finally {
    source.kill();
  }
  assert.deepEqual(await shownDocument(), marked);
  assert.ok(!foreignRequests.includes('/dropped'), `requests: ${foreignRequests}`);
});

// Clicks into a frame of another origin that covers the top left of the page.
async function clickInForeignFrame() {
  await app.evaluate(`new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.id = 'route-test-frame';
    frame.src = ${JSON.stringify(foreignAddress('blanking-frame'))};
    frame.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:200px;z-index:100000;border:0';
    frame.onload = () => resolve(true);
    document.body.append(frame);
  })`);
  await focusMainWindow(app);
  const { id } = await app.windowInfo();
  await xdotool(app, 'mousemove', '--window', String(parseInt(id, 16)), '50', '50');
  await xdotool(app, 'click', '1');
}

test('no navigation leaves the main window on an empty or error document', async () => {
  const navigate = (script) => () => app.evaluate(`(${script}, true)`).catch(() => {});
  const navigations = {
    'about:blank': navigate(`location = 'about:blank'`),
    'another host of the application scheme': navigate(`location = 'torvane://other/'`),
    'the application host in capitals': navigate(`location = 'torvane://LOCALHOST/'`),
    'a foreign address redirecting to the application': navigate(`location = ${JSON.stringify(foreignAddress('to-app'))}`),
    'a clicked frame of another origin setting top.location': clickInForeignFrame,
  };
  for (const [name, navigation] of Object.entries(navigations)) {
    const marked = await markDocument();
    await navigation();
    await sleep(1000);
    // The page as it was, or the page loaded again; never something else in its place.
    await app.waitFor(`document.readyState === 'complete' && window.__TORVANE_INTERNALS__ !== undefined`,
      { timeoutMs: 10000 }).catch(() => {});
    const shown = await shownDocument();
    assert.equal(shown.href, APP_PAGE, name);
    assert.ok(shown.name === marked.name || shown.name === null, name);
    assert.equal(await app.evaluate('document.title'), 'Torvane Workbench', name);
    assert.equal(await app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:app|version')`, { timeoutMs: 5000 }),
      '0.1.5', name);
    await app.evaluate(`(document.getElementById('route-test-frame')?.remove(), true)`);
  }
  assert.ok(foreignRequests.includes('/to-app'), 'the redirecting address was asked for');
});

test('a sign-in that ends after a reload answers no later document', async () => {
  const receiver = await startSignIn();
  await reload();
  await recordArrivals();
  await gateway.setReceiverPort(receiver);
  await signInWindowGone();
  // The new document's own calls carry the same numbers as the earlier one's; they still get their own answers.
  for (let i = 0; i < 20; ++i) assert.equal(await app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:app|version')`), '0.1.5');
  await sleep(500);
  const arrived = await app.evaluate('window.__arrived');
  assert.ok(arrived.length > 0);
  assert.deepEqual(arrived.filter((text) => text.includes('at-posted')), []);
  assert.equal(await app.evaluate('window.__signIn ?? null'), null);
});

test('after reloads, an event reaches the page once', async () => {
  for (let round = 0; round < 3; ++round) {
    await reload();
    await app.evaluate(`(async () => {
      window.__heard = [];
      await __TORVANE_INTERNALS__.event.listen('route-test', (e) => window.__heard.push(e.payload));
      return true;
    })()`);
  }
  await recordArrivals();
  await app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:event|emit', { event: 'route-test', payload: 'piece' })`);
  await app.waitFor('window.__heard.length > 0');
  await sleep(500);
  assert.deepEqual(await app.evaluate('window.__heard'), ['piece']);
  assert.equal((await app.evaluate('window.__arrived')).filter((text) => text.includes('route-test')).length, 1);
});

test('the program is still running and exits with 0 when its window closes', async () => {
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
