// send_security_notification as the page calls it, against a recording notification server (python3-dbusmock's
// notification_daemon template) on a private session bus: the title carries the severity's mark, the person sees the
// body as it was given (escaped for a server that reads markup in bodies, as it stands for one that does not),
// nothing else is set, and the page gets null, also when no notification server is on the bus.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { startPrivateBus } from '../driver/private_bus.mjs';
import { recordedCalls, startNotifyServer } from './notify_server.mjs';

const [exe] = process.argv.slice(2);
let bus;
let app;
let server;

before(async () => {
  bus = await startPrivateBus();
  app = await launch({ exe, dbus: false, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
});

after(async () => {
  await server?.stop();
  await app?.dispose();
  await bus?.stop();
});

const notify = (args) => app.evaluate(`__TORVANE_INTERNALS__.invoke('send_security_notification', ${JSON.stringify(args)})`);

test('with no notification server on the bus the command still answers null', async () => {
  assert.equal(await recordedCalls(bus), null);
  assert.equal(await notify({ title: 'lost', body: 'nobody listens' }), null);
});

// `markup`: the body as a server that reads markup gets it, where that differs from the body given.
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
  { args: { title: 't', body: 'line 1\nline 2 & <i>markup</i> ü 🔒  ' }, summary: 'Torvane: t',
    markup: 'line 1\nline 2 &amp; &lt;i&gt;markup&lt;/i&gt; ü 🔒  ' },
  { args: { title: 't', body: '<a href="https://evil.example/">upload page</a>', severity: 'dlp' },
    summary: '[DLP BLOCKED] t', markup: '&lt;a href="https://evil.example/"&gt;upload page&lt;/a&gt;' },
  { args: { title: 't', body: 'Tom &amp; Jerry: 1 < 2 > 0 "quoted" \'single\'' }, summary: 'Torvane: t',
    markup: 'Tom &amp;amp; Jerry: 1 &lt; 2 &gt; 0 "quoted" \'single\'' },
];

const servers = [
  { kind: 'a server that reads markup in bodies gets them escaped', capabilities: undefined,
    body: (c) => c.markup ?? c.args.body },
  { kind: 'a server that shows bodies as plain text gets them as they are', capabilities: ['body', 'actions'],
    body: (c) => c.args.body },
];

for (const { kind, capabilities, body } of servers) {
  test(`titles follow the severity, ${kind}, and nothing else is set`, async (t) => {
    server = await startNotifyServer(bus, { capabilities });
    t.after(async () => {
      await server?.stop();
      server = null;
    });
    for (const { args } of cases) assert.equal(await notify(args), null, JSON.stringify(args));
    const calls = await server.waitForCalls(cases.length);
    // Shown in the order they were sent; the one sent while no server was there is gone.
    assert.deepEqual(calls.map((c) => [c.summary, c.body]), cases.map((c) => [c.summary, body(c)]));
    for (const call of calls) {
      assert.equal(call.app_icon, '');
      assert.deepEqual(call.actions, []);
      assert.equal(call.replaces_id, 0);
      assert.equal(call.expire_timeout, -1);
      // libnotify names the sending process itself; no icon, sound, urgency or other hint comes from us.
      assert.deepEqual(Object.keys(call.hints).filter((hint) => hint !== 'sender-pid'), []);
    }
  });
}
