// Drives a real WebKitGTK program under Xvfb the way a user and a page would, with no test hooks in the program:
// the page is reached through WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), the window through X.
//
//   import { launch } from './inspector.mjs';
//   const app = await launch({ exe: '/path/to/torvane-workbench' });
//   const version = await app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:app|version')`);
//   const { title, width, height } = await app.windowInfo();
//   await app.screenshot('/tmp/shot.png');     // what the screen shows; app.screenImage() gives the pixels
//   const { code } = await app.close();   // WM_DELETE_WINDOW, then the exit status
//   await app.dispose();                  // always, in a finally / after hook
//
// launch() options:
//   exe          program to start (required); args: its arguments
//   env          extra environment, applied last (may override HOME, TORVANE_CODING_AGENT_DIR, ...)
//   display      an existing X display; default: a private Xvfb on a free display number
//   dbus         wrap the program in dbus-run-session (default true): a private session bus, so nothing reaches
//                or autolaunches a real one. The exit status is then dbus-run-session's: the program's own code,
//                or 128 + signal number when the program died of a signal (a crash shows as code 139, not SIGSEGV)
//   target       a function ({ title, url }) => boolean choosing the web view to inspect; default: the first page
//   waitForLoad  wait until the page has finished loading a real address (default true)
//   closeHelper  path of x11_close_window; default: env TORVANE_GUI_CLOSE_WINDOW
//   timeoutMs    how long to wait for the window and the page (default 30000)
// The program gets its own HOME, XDG_* folders and XDG_RUNTIME_DIR under a fresh temporary folder, and
// TORVANE_CODING_AGENT_DIR pointing at a folder that does not exist yet (the program creates it); app.home and
// app.storageDir name them. With a given display, XAUTHORITY is passed on (xvfb-run sets one); the private Xvfb
// needs none. Set TORVANE_GUI_KEEP=1 to keep the temporary folder, TORVANE_GUI_VERBOSE=1 to echo the program's output.
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { InspectorSession } from './inspector_session.mjs';
import { requestClose, screenImage, screenshot, startXvfb, topLevelWindows } from './x11.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page-side failure: the expression threw or its promise rejected. `value` is what was thrown (a string for the
// shell's invoke rejections, "Name: message" text for Error objects).
export class PageError extends Error {
  constructor(value) {
    super(typeof value === 'string' ? value : JSON.stringify(value));
    this.name = 'PageError';
    this.value = value;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function httpGet(url) {
  return new Promise((resolve, reject) => {
    const request = http.get(url, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    request.on('error', reject);
    request.setTimeout(2000, () => request.destroy(new Error('timed out')));
  });
}

const decodeHtml = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
  .replace(/&#39;/g, "'").replace(/&amp;/g, '&');

// The inspector's HTTP server lists its targets as an HTML table; each row names the page and its socket path.
export function parseTargetList(html) {
  const targets = [];
  const row = /<div class="targetname">(.*?)<\/div><div class="targeturl">(.*?)<\/div>.*?(\/socket\/\d+\/\d+\/\w+)/g;
  for (const match of html.matchAll(row)) {
    targets.push({ title: decodeHtml(match[1]), url: decodeHtml(match[2]), socketPath: match[3] });
  }
  return targets;
}

async function makeSandbox() {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'torvane-gui-'));
  const home = path.join(root, 'home');
  const runtime = path.join(root, 'runtime');
  for (const dir of [home, runtime, path.join(home, '.config'), path.join(home, '.local/share'),
    path.join(home, '.cache')]) {
    await fs.mkdir(dir, { recursive: true, mode: 0o700 });
  }
  return { root, home, runtime, storage: path.join(root, 'storage') };
}

function programEnv(sandbox, display, ownDisplay, port, extra) {
  const env = { ...process.env };
  for (const name of ['DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY', 'XDG_STATE_HOME', 'SESSION_MANAGER']) {
    delete env[name];
  }
  if (ownDisplay) delete env.XAUTHORITY; // our Xvfb runs without authorization; a given display may need it
  return {
    ...env,
    HOME: sandbox.home,
    TORVANE_CODING_AGENT_DIR: sandbox.storage,
    XDG_CONFIG_HOME: path.join(sandbox.home, '.config'),
    XDG_DATA_HOME: path.join(sandbox.home, '.local/share'),
    XDG_CACHE_HOME: path.join(sandbox.home, '.cache'),
    XDG_RUNTIME_DIR: sandbox.runtime,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1', // no accessibility bus: it would wait for a daemon that is not there
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
    ...extra,
  };
}

export async function launch(options) {
  const { exe, args = [], env = {}, dbus = true, target = () => true, waitForLoad = true, timeoutMs = 30000,
    closeHelper = process.env.TORVANE_GUI_CLOSE_WINDOW } = options;
  if (!exe) throw new Error('launch() needs exe');
  const sandbox = await makeSandbox();
  const xvfb = options.display ? null : await startXvfb();
  const display = options.display ?? xvfb.display;
  const port = await freePort();
  const programEnvironment = programEnv(sandbox, display, xvfb !== null, port, env);
  const [command, commandArgs] = dbus ? ['dbus-run-session', ['--', exe, ...args]] : [exe, args];
  const child = spawn(command, commandArgs, { env: programEnvironment, detached: true,
    stdio: ['ignore', 'pipe', 'pipe'] });
  const app = new App({ child, xvfb, display, port, sandbox, closeHelper, env: programEnvironment });
  try {
    await app.attach(target, timeoutMs);
    if (waitForLoad) {
      await app.waitFor(`document.readyState === 'complete' && location.href !== 'about:blank'`, { timeoutMs });
    }
  } catch (error) {
    const log = app.output();
    await app.dispose();
    error.message += `\n--- program output ---\n${log}`;
    throw error;
  }
  return app;
}

class App {
  constructor({ child, xvfb, display, port, sandbox, closeHelper, env }) {
    this.child = child;
    this.xvfb = xvfb;
    this.display = display;
    this.port = port;
    this.sandbox = sandbox;
    this.closeHelper = closeHelper;
    this.env = env; // the environment the program was started with
    this.home = sandbox.home;
    this.storageDir = sandbox.storage;
    this.session = null;
    this.chunks = [];
    const keep = (stream) => stream.on('data', (chunk) => {
      this.chunks.push(chunk);
      if (process.env.TORVANE_GUI_VERBOSE === '1') process.stderr.write(chunk);
    });
    keep(child.stdout);
    keep(child.stderr);
    // { code, signal } once the program has ended.
    this.exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => resolve({ code, signal }));
      child.on('error', (error) => resolve({ code: null, signal: null, error }));
    });
    this.exitStatus = null;
    this.exited.then((status) => { this.exitStatus = status; });
  }

  // Everything the program wrote to stdout and stderr so far.
  output() {
    return Buffer.concat(this.chunks).toString('utf8');
  }

  get pid() {
    return this.child.pid;
  }

  async targets() {
    const { body } = await httpGet(`http://127.0.0.1:${this.port}/`);
    return parseTargetList(body);
  }

  async attach(chooser, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (this.exitStatus) throw new Error(`the program ended before its page: ${JSON.stringify(this.exitStatus)}`);
      const found = (await this.targets().catch(() => [])).find(chooser);
      if (found) {
        this.session = await InspectorSession.connect(`ws://127.0.0.1:${this.port}${found.socketPath}`);
        return;
      }
      if (Date.now() > deadline) throw new Error(`no inspectable page within ${timeoutMs} ms`);
      await sleep(100);
    }
  }

  // Another page of the program (the web view of another window), chosen like launch()'s target. The object has
  // the same evaluate() and waitFor(); call its detach() when done.
  async inspect(chooser, { timeoutMs = 10000 } = {}) {
    const page = Object.create(this);
    await page.attach(chooser, timeoutMs);
    page.detach = () => page.session.close();
    return page;
  }

  // Sends a raw inspector command to the page (for example 'Page.reload') and returns its result.
  send(method, params, options) {
    return this.session.send(method, params, options);
  }

  // Calls listener(method, params) for every inspector event of the page (enable the domain first, e.g.
  // app.send('Console.enable')). Returns a function that removes the listener.
  onEvent(listener) {
    return this.session.onEvent(listener);
  }

  // Evaluates a JavaScript expression in the page's main frame (it may use await) and returns the JSON value of its
  // awaited result. A throw or rejection in the page becomes a PageError carrying the thrown value.
  async evaluate(expression, { timeoutMs = 30000 } = {}) {
    const wrapped = `(async () => {
      try { const value = await (\n${expression}\n); return value === undefined ? {} : { value }; }
      catch (e) { return { thrown: true, value: e instanceof Error ? String(e) : e }; }
    })()`;
    const objectGroup = 'torvane-gui-driver';
    const started = await this.session.send('Runtime.evaluate', { expression: wrapped, objectGroup },
      { timeoutMs });
    if (started.wasThrown) throw new PageError(started.result.description ?? started.result.value);
    try {
      const settled = await this.session.send('Runtime.awaitPromise',
        { promiseObjectId: started.result.objectId, returnByValue: true }, { timeoutMs });
      const outcome = settled.result.value ?? {};
      if (settled.wasThrown || outcome.thrown) throw new PageError(outcome.value ?? settled.result.description);
      return outcome.value;
    } finally {
      this.session.send('Runtime.releaseObjectGroup', { objectGroup }).catch(() => {});
    }
  }

  // Polls the expression until its value is truthy; returns that value.
  async waitFor(expression, { timeoutMs = 30000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        const value = await this.evaluate(expression, { timeoutMs: Math.max(1000, deadline - Date.now()) });
        if (value) return value;
        last = `value ${JSON.stringify(value)}`;
      } catch (error) {
        last = error.message;
      }
      if (this.exitStatus) throw new Error(`the program ended while waiting for ${expression}`);
      if (Date.now() > deadline) throw new Error(`waited ${timeoutMs} ms for ${expression}; last: ${last}`);
      await sleep(intervalMs);
    }
  }

  // The program's mapped top-level windows: [{ id, title, className, x, y, width, height }].
  windows() {
    return topLevelWindows(this.display);
  }

  // The first mapped top-level window (the main window), waiting for it to appear.
  async windowInfo({ timeoutMs = 10000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const [first] = await this.windows();
      if (first) return first;
      if (Date.now() > deadline) throw new Error('the program shows no window');
      await sleep(100);
    }
  }

  // Writes a PNG of the whole screen (or of one window: { windowId }); returns { width, height }.
  screenshot(file, options) {
    return screenshot(this.display, file, options);
  }

  // The pixels the screen shows (or those where a window is: { windowId }): { width, height, rgb }.
  screenImage(options) {
    return screenImage(this.display, options);
  }

  // Closes a window as a user would (WM_DELETE_WINDOW; default the main window) and returns the program's exit
  // status, or null if it is still running after timeoutMs.
  async close({ windowId, timeoutMs = 15000 } = {}) {
    if (!this.closeHelper) throw new Error('close() needs x11_close_window: set TORVANE_GUI_CLOSE_WINDOW');
    const id = windowId ?? (await this.windowInfo()).id;
    await requestClose(this.display, this.closeHelper, id);
    return this.waitForExit({ timeoutMs });
  }

  // The exit status { code, signal }, or null if the program is still running after timeoutMs.
  async waitForExit({ timeoutMs = 15000 } = {}) {
    let timer;
    const timedOut = new Promise((resolve) => { timer = setTimeout(() => resolve(null), timeoutMs); });
    try {
      return await Promise.race([this.exited, timedOut]);
    } finally {
      clearTimeout(timer);
    }
  }

  // Ends everything launch() started: the inspector connection, the program (its whole process group), Xvfb and
  // the temporary folder.
  async dispose() {
    this.session?.close();
    if (!this.exitStatus) {
      try { process.kill(-this.child.pid, 'SIGTERM'); } catch { /* already gone */ }
      if (!(await this.waitForExit({ timeoutMs: 5000 }))) {
        try { process.kill(-this.child.pid, 'SIGKILL'); } catch { /* already gone */ }
        await this.exited;
      }
    }
    await this.xvfb?.stop();
    if (process.env.TORVANE_GUI_KEEP !== '1') await fs.rm(this.sandbox.root, { recursive: true, force: true });
  }
}
