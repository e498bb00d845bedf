// The account commands through the real bridge: the platform grant and the
// refresh token survive a save and a load, the device identity is stable, and
// the page's cloud mode finds a stored sign-in.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { pageInvoke, rejection } from '../driver/page_commands.mjs';

const [exe, tokenPrefix] = process.argv.slice(2);
let app;

before(async () => {
  app = await launch({ exe });
});

after(async () => {
  await app?.dispose();
});

const invoke = pageInvoke(() => app);

const mode = (file) => fs.statSync(file).mode & 0o777;

test('a platform grant is saved, loaded back and cleared', async () => {
  const grant = {
    tenantId: 'tenant-1',
    userId: 'user-1',
    token: `${tokenPrefix}_${'Ab0-_'.repeat(8)}Ab0`,
    expiresAt: '2099-01-01T00:00:00Z',
    proxyBaseUrl: 'http://127.0.0.1:8080/v1',
    models: [{ id: 'model-a' }, null],
    platform: { seats: 3, plan: 'team' },
  };
  assert.equal(await invoke('desktop_platform_grant_load'), null);
  assert.equal(await invoke('desktop_platform_grant_save', { grant: { ...grant, extra: 1 } }), null);
  assert.deepEqual(await invoke('desktop_platform_grant_load'), grant);
  const file = path.join(app.storageDir, 'platform-session.json');
  assert.equal(mode(file), 0o600);
  assert.equal(mode(app.storageDir), 0o700);
  // Keys in field order, members of platform sorted.
  assert.equal(fs.readFileSync(file, 'utf8'),
    `{"tenantId":"tenant-1","userId":"user-1","token":"${grant.token}","expiresAt":"2099-01-01T00:00:00Z",` +
    '"proxyBaseUrl":"http://127.0.0.1:8080/v1","models":[{"id":"model-a"},null],"platform":{"plan":"team","seats":3}}');

  assert.equal(await rejection(invoke('desktop_platform_grant_save', { grant: { ...grant, expiresAt: '2001-01-01T00:00:00Z' } })),
    'Platform session is already expired');
  assert.equal(await rejection(invoke('desktop_platform_grant_save', { grant: { ...grant, token: 'x' } })),
    'Invalid platform session token');
  assert.deepEqual(await invoke('desktop_platform_grant_load'), grant);

  assert.equal(await invoke('desktop_platform_grant_save', { grant: null }), null);
  assert.equal(fs.existsSync(file), false);
  assert.equal(await invoke('desktop_platform_grant_load'), null);
});

test('a refresh token is saved trimmed, loaded back and deleted when blank', async () => {
  assert.equal(await invoke('desktop_cloud_session_save', { refreshToken: '  rt-1 \n' }), null);
  assert.equal(await invoke('desktop_cloud_session_load'), 'rt-1');
  const file = path.join(app.storageDir, 'cloud-session.json');
  assert.equal(fs.readFileSync(file, 'utf8'), '{"refreshToken":"rt-1"}');
  assert.equal(mode(file), 0o600);
  assert.equal(await invoke('desktop_cloud_session_save', { refreshToken: '   ' }), null);
  assert.equal(fs.existsSync(file), false);
  assert.equal(await invoke('desktop_cloud_session_load'), null);
});

test('the device identity is the same on every call', async () => {
  const machineId = ['/etc/machine-id', '/var/lib/dbus/machine-id'].some((f) => {
    try {
      return fs.readFileSync(f, 'utf8').trim() !== '';
    } catch {
      return false;
    }
  });
  if (!machineId) {
    assert.equal(await rejection(invoke('desktop_device_identity')), 'device_identity_unavailable');
    return;
  }
  const first = await invoke('desktop_device_identity');
  assert.deepEqual(Object.keys(first), ['hardwareKey', 'installKey']);
  assert.match(first.hardwareKey, /^[0-9a-f]{64}$/);
  assert.match(first.installKey, /^[0-9a-f]{64}$/);
  assert.deepEqual(await invoke('desktop_device_identity'), first);
  assert.equal(mode(path.join(app.storageDir, 'device-install.json')), 0o600);
});

async function reloadInMode(modeName) {
  await app.evaluate(`localStorage.setItem('torvane:desktop-workspace-mode', ${JSON.stringify(modeName)})`);
  await app.send('Page.reload', {});
  await app.waitFor('document.readyState === "complete" && document.querySelector(".sign-in") !== null');
}

test("the page's cloud mode restores a stored sign-in", async () => {
  assert.equal(await invoke('desktop_cloud_session_save', { refreshToken: 'rt-restored' }), null);
  await reloadInMode('cloud');
  await app.waitFor('document.querySelector(".sign-in").textContent.includes("You are signed in to the cloud.")');

  // Without a stored session the same page offers to sign in.
  assert.equal(await invoke('desktop_cloud_session_save', { refreshToken: null }), null);
  await reloadInMode('cloud');
  await app.waitFor('[...document.querySelectorAll(".sign-in button")].some((b) => b.textContent === "Sign in")');
  assert.equal(await app.evaluate('document.querySelector(".sign-in").textContent.includes("You are signed in")'),
    false);
  await app.evaluate(`localStorage.setItem('torvane:desktop-workspace-mode', 'local')`);
});
