// The real program with the sidecar fixtures installed where the lookups find
// them (~/.torvane): it starts the daemon and the Browser Web server, and
// closing the window, or a signal that ends the program, stops both and
// removes daemon.json.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { makeSidecarHome } from '../driver/sidecar_home.mjs';

const [exe, fixtures] = process.argv.slice(2);
let app;
let home;

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

const webHealth = () => fetch('http://127.0.0.1:54320/__torvane_web_health').then((r) => r.json(), () => null);

// The program itself: launch() starts it under dbus-run-session.
function programPid(wrapper) {
  const target = fs.realpathSync(exe);
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === wrapper && fs.readlinkSync(`/proc/${entry}/exe`) === target) return Number(entry);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error(`no ${target} under process ${wrapper}`);
}

// Ends the sidecars of this test's home that a failed exit left behind, so that the fixed ports are free again.
function endLeftSidecars() {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(path.join(home, '.torvane'))) {
        process.kill(Number(entry), 'SIGKILL');
      }
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
}

const launchWithSidecars = () => launch({ exe, env: { HOME: home, TORVANE_WEB_ROOT: path.join(home, 'web') } });

before(async () => {
  ({ home } = makeSidecarHome(fixtures, 'torvane-sidecars-'));
  app = await launchWithSidecars();
});

after(async () => {
  await app?.dispose();
  fs.rmSync(home, { recursive: true, force: true });
});

test('the start-up task starts both sidecars and the exit stops them', async () => {
  const daemonFile = path.join(app.storageDir, 'daemon.json');
  const deadline = Date.now() + 20000;
  while (!fs.existsSync(daemonFile) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.ok(fs.existsSync(daemonFile), 'the daemon wrote daemon.json');
  const { pid } = JSON.parse(fs.readFileSync(daemonFile, 'utf8'));

  // The page gets the daemon's address and token.
  await app.waitFor('__TORVANE_INTERNALS__.invoke("daemon_info").then((i) => !!i.token)');
  const status = await app.evaluate('__TORVANE_INTERNALS__.invoke("check_daemon_status")');
  assert.equal(status.running, true);
  assert.equal(status.is_managed_sidecar, true);

  // Browser Web answers its health check on its fixed port.
  let web = null;
  while (!web && Date.now() < deadline) {
    web = await fetch('http://127.0.0.1:54320/__torvane_web_health').then((r) => r.json(), () => null);
    if (!web) await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(web?.service, 'torvane-browser-web');

  assert.deepEqual(await app.close(), { code: 0, signal: null });
  assert.equal(alive(pid), false, 'the daemon child ended');
  assert.equal(fs.existsSync(daemonFile), false, 'daemon.json removed');
  const after = await fetch('http://127.0.0.1:54320/__torvane_web_health').then(() => 'up', () => 'down');
  assert.equal(after, 'down', 'the Browser Web child ended');
});

test('SIGTERM, SIGINT and SIGHUP ask for the same exit: the started sidecars are stopped, status 0', async () => {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    const other = await launchWithSidecars();
    try {
      const daemonFile = path.join(other.storageDir, 'daemon.json');
      const deadline = Date.now() + 20000;
      while (!fs.existsSync(daemonFile) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      assert.ok(fs.existsSync(daemonFile), `${signal}: the daemon wrote daemon.json`);
      const { pid } = JSON.parse(fs.readFileSync(daemonFile, 'utf8'));
      while (!(await webHealth()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      // Both children are recorded as started by the program before the signal comes.
      await other.waitFor('__TORVANE_INTERNALS__.invoke("check_daemon_status").then((s) => s.is_managed_sidecar)');
      assert.equal((await webHealth())?.service, 'torvane-browser-web', `${signal}: Browser Web runs`);

      process.kill(programPid(other.pid), signal);
      assert.deepEqual(await other.waitForExit(), { code: 0, signal: null }, signal);
      assert.equal(alive(pid), false, `${signal}: the daemon child ended`);
      assert.equal(fs.existsSync(daemonFile), false, `${signal}: daemon.json removed`);
      assert.equal(await webHealth(), null, `${signal}: the Browser Web child ended`);
    } finally {
      await other.dispose();
      endLeftSidecars();
    }
  }
});
