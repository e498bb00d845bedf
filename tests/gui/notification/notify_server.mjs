// A recording notification server (python3-dbusmock's notification_daemon template) on a test's private session
// bus. By default it advertises the template's capabilities, "body-markup" among them, as Xfce's server does; a test
// may give it others.
//
//   const server = await startNotifyServer(bus, { capabilities: ['body'] });
//   const calls = await server.waitForCalls(3);   // all calls once 3 have come: [{ summary, body, hints, ... }]
//   await server.stop();
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const python = '/usr/bin/python3';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The Notify calls recorded on the bus, or null while no notification server is on it.
export function recordedCalls(bus) {
  return new Promise((resolve, reject) => {
    execFile(python, [path.join(here, 'notify_calls.py')], { env: { ...process.env,
      DBUS_SESSION_BUS_ADDRESS: bus.address } }, (error, stdout, stderr) => {
      if (error?.code === 2) resolve(null);
      else if (error) reject(new Error(`${error.message} ${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

async function waitUntil(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    assert.ok(Date.now() < deadline, what);
    await sleep(100);
  }
}

export async function startNotifyServer(bus, { capabilities } = {}) {
  const args = ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'];
  if (capabilities) args.push('--parameters', JSON.stringify({ capabilities: capabilities.join(' ') }));
  const server = spawn(python, args, { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: 'ignore' });
  const exited = new Promise((resolve) => server.on('exit', resolve));
  await waitUntil(async () => (await recordedCalls(bus)) !== null, 'the notification server did not start');
  return {
    // Every recorded call, oldest first, once at least `count` have been recorded.
    waitForCalls: (count) => waitUntil(async () => {
      const calls = await recordedCalls(bus);
      return calls.length >= count && calls;
    }, `fewer than ${count} notifications arrived`),
    stop: async () => {
      if (server.exitCode === null && server.signalCode === null) server.kill('SIGTERM');
      await exited;
      await waitUntil(async () => (await recordedCalls(bus)) === null, 'the notification server stayed on the bus');
    },
  };
}

