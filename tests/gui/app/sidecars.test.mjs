// The real program with the sidecar fixtures installed where the lookups find
// them (~/.torvane): it starts the daemon and the Browser Web server, and
// closing the window stops both and removes daemon.json.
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

before(async () => {
  let web;
  ({ home, web } = makeSidecarHome(fixtures, 'torvane-sidecars-'));
  app = await launch({ exe, env: { HOME: home, TORVANE_WEB_ROOT: web } });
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
