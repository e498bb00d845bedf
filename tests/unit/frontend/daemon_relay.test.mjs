import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fakeInvoke, frontend } from './helpers.mjs';

const { createDaemonRelay } = await frontend('daemon-relay.js');

function fakeDaemon() {
  const calls = [];
  return { calls, rpc: async (method, params) => (calls.push({ method, params }), 'http') };
}

describe('daemon relay', () => {
  test('in the shell a relayed method goes through daemon_rpc and its error comes back', async () => {
    const { invoke, calls } = fakeInvoke({
      daemon_rpc: ({ method }) => (method === 'torvane.model.list' ? ['m'] : Promise.reject('Daemon RPC failed: 500')),
    });
    const daemon = fakeDaemon();
    const relay = createDaemonRelay({ invoke, inShell: true, cloudMode: false, daemon });
    assert.deepEqual(await relay.call('torvane.model.list', { a: 1 }), ['m']);
    assert.deepEqual(calls[0], { name: 'daemon_rpc', args: { method: 'torvane.model.list', params: { a: 1 } } });
    await assert.rejects(relay.call('torvane.mcp.list'), (e) => e === 'Daemon RPC failed: 500');
    assert.deepEqual(daemon.calls, []);
  });

  test('outside the shell the page asks the daemon over HTTP', async () => {
    const daemon = fakeDaemon();
    const relay = createDaemonRelay({ invoke: null, inShell: false, cloudMode: false, daemon });
    assert.equal(await relay.call('torvane.session.get', { sessionId: 'x' }), 'http');
    assert.deepEqual(daemon.calls, [{ method: 'torvane.session.get', params: { sessionId: 'x' } }]);
  });

  test('a method outside the relayed list is refused', async () => {
    const { invoke, calls } = fakeInvoke({ daemon_rpc: () => 'x' });
    const relay = createDaemonRelay({ invoke, inShell: true, cloudMode: false, daemon: fakeDaemon() });
    await assert.rejects(relay.call('torvane.project.list'), /not a relayed/);
    assert.equal(calls.length, 0);
  });

  test('cloud mode relays only the platform-session methods', async () => {
    const { invoke, calls } = fakeInvoke({ daemon_rpc: () => null });
    const relay = createDaemonRelay({ invoke, inShell: true, cloudMode: true, daemon: fakeDaemon() });
    await relay.call('torvane.platform.session.attach', {});
    await relay.call('torvane.platform.session.clear', {});
    await assert.rejects(relay.call('torvane.model.list'), /cloud mode/);
    assert.deepEqual(calls.map((c) => c.args.method), ['torvane.platform.session.attach', 'torvane.platform.session.clear']);
  });
});
