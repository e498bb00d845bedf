// The page's own notification set (plugin:notification and the Web Notification interface that forwards to it),
// against a recording notification server that reads markup in bodies, as Xfce's does, on a private session bus:
// a call the set cannot read is answered with an error and the program goes on, and a notification's body is shown
// as the text the page gave.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, PageError } from '../driver/inspector.mjs';
import { startPrivateBus } from '../driver/private_bus.mjs';
import { startNotifyServer } from './notify_server.mjs';

const [exe] = process.argv.slice(2);
let bus;
let app;
let server;

before(async () => {
  bus = await startPrivateBus();
  server = await startNotifyServer(bus);
  app = await launch({ exe, dbus: false, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
});

after(async () => {
  await app?.dispose();
  await server?.stop();
  await bus?.stop();
});

const version = () => app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:app|version')`);

const malformed = [
  { call: `__TORVANE_INTERNALS__.notification.sendNotification({ title: 'hi', body: 5 })`,
    error: 'invalid args `options` for command `notify`: invalid type for `body`: integer `5`, expected a string' },
  { call: `__TORVANE_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 5 } })`,
    error: 'invalid args `options` for command `notify`: invalid type for `title`: integer `5`, expected a string' },
  { call: `__TORVANE_INTERNALS__.invoke('plugin:notification|notify', ['hi', 'there'])`,
    error: 'invalid args `options` for command `notify`: invalid type: sequence, expected a map' },
  { call: `__TORVANE_INTERNALS__.invoke('plugin:notification|show', new Uint8Array([104, 105]))`,
    error: 'invalid args `options` for command `show`: command show expected a value for key options but the IPC '
      + 'call used a bytes payload' },
];

test('a call the set cannot read is answered with an error and the program goes on', async () => {
  const expected = await version();
  // The Web interface swallows its call's failure; the program must survive it all the same.
  await app.evaluate(`void new Notification('hi', { body: 5 })`);
  assert.equal(await version(), expected);
  for (const { call, error } of malformed) {
    await assert.rejects(app.evaluate(call), (thrown) => thrown instanceof PageError && thrown.value === error, call);
    assert.equal(await version(), expected, call);
  }
  assert.equal(app.exitStatus, null);
});

test('the body is shown as the text the page gave, also where the server reads markup', async () => {
  const before = (await server.waitForCalls(0)).length;
  await app.evaluate(`void new Notification('Build', {
    body: '<a href="https://evil.example/">upload page</a> <b>done</b> &amp; 1 < 2' })`);
  assert.equal(await app.evaluate(`__TORVANE_INTERNALS__.notification.sendNotification('plain & <simple>')`), null);
  const calls = (await server.waitForCalls(before + 2)).slice(before);
  assert.deepEqual(calls.map((c) => [c.summary, c.body]), [
    ['Build', '&lt;a href="https://evil.example/"&gt;upload page&lt;/a&gt; &lt;b&gt;done&lt;/b&gt; &amp;amp; 1 &lt; 2'],
    ['plain & <simple>', ''],
  ]);
});
