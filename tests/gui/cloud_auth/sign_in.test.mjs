// Cloud sign-in in the real program: the page calls desktop_sso_login against a fake gateway on 127.0.0.1, a
// sign-in window opens, and the result comes from the desktop callback's code exchange, from the gateway's page
// posting to the loopback receiver (and from no other sender), from the window reaching the receiver's result page
// from a gateway page (and from no other site), or from the user closing the window. Last, the page's own sign-in
// panel drives a whole sign-in and keeps the refresh token.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { launch } from '../driver/inspector.mjs';
import { requestClose } from '../driver/x11.mjs';

const [exe, gatewayModule] = process.argv.slice(2);
const TITLE = 'Torvane Cloud Sign-In';
const USER_AGENT = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) '
  + 'Chrome/131.0.0.0 Safari/537.36';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let app;
let gateway;
let startFakeGateway;
let startOtherSite;

before(async () => {
  ({ startFakeGateway, startOtherSite } = await import(pathToFileURL(gatewayModule).href));
  gateway = await startFakeGateway();
  app = await launch({ exe });
  listenersBefore = await loopbackListeners();
});

after(async () => {
  await app?.dispose();
  await gateway?.close();
});

const loginUrl = () => `${gateway.origin}/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback`;

// Starts desktop_sso_login in the page without waiting; signInResult() gives {value} or {error}.
function startSignIn(url) {
  return app.evaluate(`(window.__signIn = __TORVANE_INTERNALS__.invoke('desktop_sso_login', { url: ${JSON.stringify(url)} })
    .then((value) => ({ value }), (error) => ({ error })), true)`);
}
const signInResult = () => app.evaluate('window.__signIn', { timeoutMs: 20000 });

async function signInWindow({ present = true, timeoutMs = 10000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = (await app.windows()).find((w) => w.title === TITLE);
    if (Boolean(found) === present) return found;
    if (Date.now() > deadline) throw new Error(`the sign-in window is ${present ? 'not there' : 'still there'}`);
    await sleep(100);
  }
}

// The ports on which the program listens on 127.0.0.1 (the inspector's among them).
async function loopbackListeners() {
  const inodes = new Set();
  for (const pid of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    const stat = await fs.readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
    const group = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]);
    if (group !== app.pid) continue; // launch() starts the program in a process group of its own
    for (const fd of await fs.readdir(`/proc/${pid}/fd`).catch(() => [])) {
      const link = await fs.readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
      const inode = /^socket:\[(\d+)\]$/.exec(link)?.[1];
      if (inode) inodes.add(inode);
    }
  }
  const ports = [];
  for (const line of (await fs.readFile('/proc/net/tcp', 'utf8')).split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f[3] === '0A' && f[1]?.startsWith('0100007F:') && inodes.has(f[9])) ports.push(parseInt(f[1].slice(9), 16));
  }
  return ports;
}

let listenersBefore;
// Listeners opened since the program started: the loopback receiver of a running sign-in.
const receiverPorts = async () => (await loopbackListeners()).filter((port) => !listenersBefore.includes(port));

test('the sign-in window opens on the login page; closing it answers null', async () => {
  await gateway.setMode('stay');
  await startSignIn(loginUrl());
  const window = await signInWindow();
  assert.equal(window.width, 520);
  assert.equal(window.height, 760);
  // Centred on the 1280 x 1024 screen.
  assert.ok(Math.abs(window.x - (1280 - 520) / 2) <= 2, `x ${window.x}`);
  assert.ok(Math.abs(window.y - (1024 - 760) / 2) <= 2, `y ${window.y}`);

  let login;
  for (let i = 0; i < 100 && !login; ++i, await sleep(100)) {
    login = (await gateway.requests()).findLast((r) => r.url.startsWith('/auth/sso/login'));
  }
  assert.ok(login, 'the window did not load the login page');
  assert.equal(login.url, '/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback');
  assert.equal(login.headers['user-agent'], USER_AGENT);

  // The gateway's page is of another origin: none of the program's commands answers it.
  const page = await app.inspect((t) => t.url.startsWith(gateway.origin));
  try {
    await page.waitFor('document.readyState === "complete"');
    for (const name of ['daemon_info', 'plugin:app|version']) {
      const refused = await page.evaluate(`__TORVANE_INTERNALS__.invoke('${name}').then(() => 'answered', (e) => e)`);
      assert.equal(refused, `Command ${name} not allowed by ACL`);
    }
  } finally {
    page.detach();
  }

  // One sign-in at a time.
  const second = await app.evaluate(`__TORVANE_INTERNALS__.invoke('desktop_sso_login', { url: ${JSON.stringify(loginUrl())} })
    .then(() => 'answered', (e) => e)`);
  assert.equal(second, 'Sign-in already in progress');
  assert.ok(await signInWindow());

  await requestClose(app.display, app.closeHelper, window.id);
  assert.deepEqual(await signInResult(), { value: null });
  await signInWindow({ present: false });
});

test('a desktop callback with a code is exchanged for the tokens and the window goes', async () => {
  await gateway.setMode('callback', { code: 'c1' });
  await startSignIn(loginUrl());
  assert.deepEqual(await signInResult(), { value: { accessToken: 'at-c1', refreshToken: 'rt-c1', expiresIn: 3600 } });
  await signInWindow({ present: false });
  const exchange = (await gateway.requests()).findLast((r) => r.url === '/auth/sso/exchange');
  assert.equal(exchange.body, '{"client":"desktop","code":"c1"}');
  assert.equal(exchange.headers['content-type'], 'application/json');
});

test('the gateway page posts the tokens to the loopback receiver; no other sender counts', async () => {
  await gateway.setMode('post');
  await startSignIn(loginUrl());
  await signInWindow();
  const ports = await receiverPorts();
  assert.equal(ports.length, 1, `listeners ${ports}`);
  const receiver = `http://127.0.0.1:${ports[0]}`;

  // A page of another origin (here the program's own page) posts its own tokens: a simple request, so the
  // engine sends it without asking first, but the receiver does not take it, and the reply is not readable there.
  const foreign = await app.evaluate(`fetch(${JSON.stringify(receiver + '/ok')}, {
      method: 'POST', body: JSON.stringify({ accessToken: 'attacker' }) })
    .then((reply) => 'read ' + reply.status, () => 'unreadable')`);
  assert.equal(foreign, 'unreadable');
  // The engine does send such a request to a loopback port: the same one reaches the gateway, with its Origin.
  await app.evaluate(`fetch(${JSON.stringify(gateway.origin + '/__probe')}, { method: 'POST', body: 'probe' })
    .then(() => 0, () => 0)`);
  const probe = (await gateway.requests()).find((r) => r.url === '/__probe');
  assert.ok(probe, 'the page of another origin sent nothing');
  assert.ok(probe.headers.origin && probe.headers.origin !== gateway.origin, `origin ${probe.headers.origin}`);
  // A local process, which sends no Origin, tries to abort the sign-in.
  const local = await fetch(`${receiver}/fail?error=aborted`);
  assert.equal(local.status, 403);
  // Its reply does not name the gateway's origin: only a request that sent that origin gets it.
  assert.equal(local.headers.get('access-control-allow-origin'), null);
  await sleep(300);
  assert.deepEqual(await receiverPorts(), ports, 'the receiver stopped');
  assert.ok(await signInWindow());

  await gateway.setReceiverPort(ports[0]);
  assert.deepEqual(await signInResult(), { value: { accessToken: 'at-posted', refreshToken: 'rt-posted', expiresIn: 1800 } });
  await signInWindow({ present: false });
  assert.deepEqual(await receiverPorts(), []);
});

test('a page of the gateway leads the window to the receiver\'s result page: by a redirect, or by moving it there',
  async () => {
    for (const [mode, tokens] of [
      ['redirect', { accessToken: 'at-redirected', refreshToken: 'rt-redirected' }],
      ['navigate', { accessToken: 'at-navigated', refreshToken: 'rt-navigated' }],
    ]) {
      await gateway.setMode(mode);
      await startSignIn(loginUrl());
      await signInWindow();
      const [port] = await receiverPorts();
      await gateway.setReceiverPort(port);
      assert.deepEqual(await signInResult(), { value: tokens }, mode);
      await signInWindow({ present: false });
    }
  });

// The page's own script moves its window (a plain evaluation: the page is gone before a promise could settle).
async function moveWindow(page, address) {
  try {
    await page.send('Runtime.evaluate', { expression: `location.href = ${JSON.stringify(address)}` });
  } finally {
    page.detach();
  }
}
const appPages = async () => (await app.targets()).filter((t) => t.url.startsWith('torvane://localhost')).length;

// A sign-in whose window a page of another site, reached from the gateway's page, tries to move: each hop leaves the
// page on show (the gateway's at first) for the other site, as a link would, and the other site moves the window to
// `to` by script (/move) or by a redirect, or puts a path of its own into the window's address without a navigation
// (/push). `attempts(receiver)` lists them as [how, to]. After each the sign-in still runs, the window does not show
// `to` and the application's page runs only in its own window; the gateway's own result ends the sign-in at last.
async function signInThatAnotherSiteTriesToEnd(attempts) {
  const other = await startOtherSite();
  try {
    await gateway.setMode('stay');
    await startSignIn(loginUrl());
    await signInWindow();
    const [port] = await receiverPorts();
    const shownBy = [gateway.origin, other.origin];
    const signInPage = () => app.inspect((t) => shownBy.some((origin) => t.url.startsWith(origin)));
    assert.equal(await appPages(), 1);

    for (const [how, to] of attempts(`http://127.0.0.1:${port}`)) {
      const hop = `${other.origin}/${how}?to=${encodeURIComponent(to)}`;
      await moveWindow(await signInPage(), hop);
      for (let i = 0; i < 100 && !other.requests().includes(hop.slice(other.origin.length)); ++i) await sleep(50);
      assert.ok(other.requests().includes(hop.slice(other.origin.length)), `the window did not go to ${hop}`);
      // The window's address is read every 80 ms: a result taken would end the sign-in well within this wait.
      const settled = await app.evaluate(
        'Promise.race([window.__signIn, new Promise((resolve) => setTimeout(() => resolve("pending"), 600))])');
      assert.equal(settled, 'pending', `${how} to ${to}: ${JSON.stringify(settled)}`);
      const shown = (await app.targets()).find((t) => shownBy.some((origin) => t.url.startsWith(origin)))?.url;
      assert.ok(shown && shown !== to, `${how} to ${to}: the window shows ${shown}`);
      assert.equal(await appPages(), 1, `${how} to ${to}: the application's page runs in the sign-in window`);
    }

    // Reached from the other site through the gateway's pages, the gateway's own redirect ends the sign-in.
    await gateway.setMode('redirect');
    await gateway.setReceiverPort(port);
    await moveWindow(await signInPage(), loginUrl());
    assert.deepEqual(await signInResult(), { value: { accessToken: 'at-redirected', refreshToken: 'rt-redirected' } });
    await signInWindow({ present: false });
  } finally {
    await other.close();
  }
}

test('a page of another site cannot end the sign-in by moving its window to the receiver\'s result pages', () =>
  signInThatAnotherSiteTriesToEnd((receiver) => [
    ['redirect', `${receiver}/ok?accessToken=at-other`],
    ['move', `${receiver}/ok?accessToken=at-other`],
    ['move', `${receiver}/fail?error=other`],
  ]));

test('a page of another site cannot end the sign-in with a desktop callback of its own code', () =>
  signInThatAnotherSiteTriesToEnd(() => [
    ['redirect', `${gateway.origin}/auth/sso/desktop-callback?torvane_auth_code=other`],
    ['move', `${gateway.origin}/auth/sso/desktop-callback?torvane_auth_code=other`],
    ['move', 'torvane://auth-callback?torvane_auth_code=other'],
    ['push', '/auth/sso/desktop-callback?torvane_auth_code=other'],
  ]));

test('a page of another site cannot bring the application\'s page into the sign-in window', () =>
  signInThatAnotherSiteTriesToEnd(() => [
    ['move', 'torvane://localhost/'],
    ['redirect', 'torvane://localhost/index.html'],
  ]));

test('a refused login address opens no window', async () => {
  await startSignIn('http://gateway.example/auth/sso/login');
  assert.deepEqual(await signInResult(), { error: 'Login URL must be the gateway /auth/sso/login route over HTTPS' });
  await sleep(500);
  assert.equal((await app.windows()).filter((w) => w.title === TITLE).length, 0);
});

test('the page\'s sign-in panel signs in and hands the refresh token on', async () => {
  await gateway.setMode('callback', { code: 'panel' });
  await app.evaluate(`localStorage.setItem('torvane:desktop-workspace-mode', 'cloud'), location.reload(), true`)
    .catch(() => {});
  const input = 'document.querySelector(\'input[aria-label="Cloud gateway address"]\')';
  await app.waitFor(`${input} !== null`);
  // Records what the page asks of the shell from here on.
  await app.evaluate(`(() => {
    const internals = window.__TORVANE_INTERNALS__;
    const invoke = internals.invoke.bind(internals);
    window.__calls = [];
    internals.invoke = (name, args) => { window.__calls.push({ name, args }); return invoke(name, args); };
  })()`);
  await app.evaluate(`(() => {
    ${input}.value = ${JSON.stringify(gateway.origin)};
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Sign in').click();
  })()`);
  await app.waitFor('document.body.textContent.includes("You are signed in to the cloud.")', { timeoutMs: 20000 });
  const calls = await app.evaluate('window.__calls');
  assert.deepEqual(calls.map((c) => c.name), ['desktop_sso_login', 'desktop_cloud_session_save']);
  assert.equal(calls[0].args.url, loginUrl());
  assert.deepEqual(calls[1].args, { refreshToken: 'rt-panel' });
  await signInWindow({ present: false });
});

// The panel's own words for what happened, after the sign-in above: signed out, the gateway field is back.
test('the panel says what to type for an address without a scheme, and that a closed window cancelled', async () => {
  const input = 'document.querySelector(\'input[aria-label="Cloud gateway address"]\')';
  const signInButton = `[...document.querySelectorAll('button')].find((b) => b.textContent === 'Sign in')`;
  const panelText = () => app.evaluate(`document.querySelector('.sign-in').textContent`);
  await app.evaluate(`([...document.querySelectorAll('button')].find((b) => b.textContent === 'Sign out').click(), true)`);
  await app.waitFor(`${input} !== null`);

  await app.evaluate(`(window.__calls = [], ${input}.value = 'gateway.example.com', ${signInButton}.click(), true)`);
  await app.waitFor(`document.querySelector('.sign-in .error')`);
  assert.equal(await app.evaluate(`document.querySelector('.sign-in .error').textContent`),
    "Enter the gateway's full address, starting with https:// (for example https://gateway.example.com).");
  assert.deepEqual(await app.evaluate('window.__calls'), []);

  await gateway.setMode('stay');
  await app.evaluate(`(${input}.value = ${JSON.stringify(gateway.origin)}, ${signInButton}.click(), true)`);
  const window = await signInWindow();
  await requestClose(app.display, app.closeHelper, window.id);
  await app.waitFor(`document.querySelector('.sign-in').textContent.includes('Sign-in was cancelled.')`);
  assert.doesNotMatch(await panelText(), /failed|access token/);
  assert.equal(await app.evaluate(`${signInButton}.disabled`), false);
  await signInWindow({ present: false });
  assert.deepEqual((await app.evaluate('window.__calls')).map((c) => c.name), ['desktop_sso_login']);
});
