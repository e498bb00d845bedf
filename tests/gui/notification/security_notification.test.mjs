// send_security_notification as the page calls it, against a recording notification server (python3-dbusmock's
// notification_daemon template) on a private session bus: the title carries the severity's mark, the body goes out
// unchanged, nothing else is set, and the page gets null, also when no notification server is on the bus.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { startPrivateBus } from '../driver/private_bus.mjs';

const [exe] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const python = '/usr/bin/python3';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let bus;
let app;
let server;

before(async () => {
  bus = await startPrivateBus();
  app = await launch({ exe, dbus: false, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
});

after(async () => {
  server?.kill('SIGTERM');
  await app?.dispose();
  await bus?.stop();
});

// The recorded Notify calls, or null while no server is on the bus.
function recordedCalls() {
  return new Promise((resolve, reject) => {
    execFile(python, [path.join(here, 'notify_calls.py')], { env: { ...process.env,
      DBUS_SESSION_BUS_ADDRESS: bus.address } }, (error, stdout, stderr) => {
      if (error?.code === 2) resolve(null);
      else if (error) reject(new Error(`${error.message} ${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

const notify = (args) => app.evaluate(`__TORVANE_INTERNALS__.invoke('send_security_notification', ${JSON.stringify(args)})`);

test('with no notification server on the bus the command still answers null', async () => {
  assert.equal(await recordedCalls(), null);
  assert.equal(await notify({ title: 'lost', body: 'nobody listens' }), null);
});

const cases = [
  { args: { title: 'Leak', body: 'b', severity: 'high' }, summary: '[HIGH] Leak' },
  { args: { title: 'Leak', body: 'b', severity: 'critical' }, summary: '[CRITICAL] Leak' },
  { args: { title: 'Leak', body: 'b', severity: 'dlp' }, summary: '[DLP BLOCKED] Leak' },
  { args: { title: 'Leak', body: 'b', severity: 'High' }, summary: 'Torvane: Leak' },
  { args: { title: 'Leak', body: 'b', severity: 'CRITICAL' }, summary: 'Torvane: Leak' },
  { args: { title: 'Leak', body: 'b', severity: 'DLP' }, summary: 'Torvane: Leak' },
  { args: { title: 'Leak', body: 'b', severity: 'dlp ' }, summary: 'Torvane: Leak' },
  { args: { title: 'Leak', body: 'b', severity: 'medium' }, summary: 'Torvane: Leak' },
  { args: { title: 'Leak', body: 'b' }, summary: 'Torvane: Leak' },
  { args: { title: 'Leak', body: 'b', severity: null }, summary: 'Torvane: Leak' },
  { args: { title: 'Leak', body: 'b', severity: '' }, summary: 'Torvane: Leak' },
  { args: { title: '', body: 'b', severity: 'high' }, summary: '[HIGH] ' },
  { args: { title: ' <b>x</b> ', body: 'b' }, summary: 'Torvane:  <b>x</b> ' },
  { args: { title: 't', body: '' }, summary: 'Torvane: t' },
  { args: { title: 't', body: 'line 1\nline 2 & <i>markup</i> ü 🔒  ' }, summary: 'Torvane: t' },
];

test('titles follow the severity, bodies go out unchanged, and nothing else is set', async () => {
  server = spawn(python, ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, stdio: 'ignore' });
  const deadline = Date.now() + 15000;
  while ((await recordedCalls()) === null) {
    assert.ok(Date.now() < deadline, 'the notification server did not start');
    await sleep(100);
  }
  for (const { args } of cases) assert.equal(await notify(args), null, JSON.stringify(args));

  let calls = [];
  while (calls.length < cases.length && Date.now() < deadline + 15000) {
    calls = await recordedCalls();
    await sleep(100);
  }
  // Shown in the order they were sent; the one sent while no server was there is gone.
  assert.deepEqual(calls.map((c) => [c.summary, c.body]), cases.map((c) => [c.summary, c.args.body]));
  for (const call of calls) {
    assert.equal(call.app_icon, '');
    assert.deepEqual(call.actions, []);
    assert.equal(call.replaces_id, 0);
    assert.equal(call.expire_timeout, -1);
    // libnotify names the sending process itself; no icon, sound, urgency or other hint comes from us.
    assert.deepEqual(Object.keys(call.hints).filter((hint) => hint !== 'sender-pid'), []);
  }
});
