import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fakeInvoke, frontend, recordingLog } from './helpers.mjs';

const { createWorkspaceStore } = await frontend('workspace-store.js');
const { STORE_METHODS } = await frontend('daemon-methods.js');

function fakeDaemon() {
  const calls = [];
  return { calls, rpc: async (method, params) => (calls.push({ method, params }), { from: 'daemon', method }) };
}

const sessionArgs = {
  title: 'Audit',
  cwd: '/home/u/proj',
  engine: 'pi',
  projectId: 'proj',
  project: 'proj',
  agentId: null,
  agentVersion: null,
};

// operation, the native command with the keys it must carry, and the daemon method behind it.
const operations = [
  { run: (s) => s.listProjects(), command: 'list_all_projects', args: {}, method: STORE_METHODS.listProjects },
  {
    run: (s) => s.createProject({ name: 'demo', path: '/w/demo' }),
    command: 'create_new_project',
    args: { name: 'demo', path: '/w/demo' },
    method: STORE_METHODS.createProject,
  },
  {
    run: (s) => s.createProject({ name: 'demo' }),
    command: 'create_new_project',
    args: { name: 'demo', path: '' },
    method: STORE_METHODS.createProject,
  },
  { run: (s) => s.removeProject('demo'), command: 'remove_project', args: { name: 'demo' }, method: STORE_METHODS.removeProject },
  {
    run: (s) => s.pinProject('demo', true),
    command: 'pin_project',
    args: { name: 'demo', pinned: true },
    method: STORE_METHODS.pinProject,
  },
  { run: (s) => s.listSessions(), command: 'list_shared_sessions', args: {}, method: STORE_METHODS.listSessions },
  {
    run: (s) => s.readSessionMessages('s-1'),
    command: 'read_session_messages',
    args: { sessionId: 's-1' },
    method: STORE_METHODS.readSessionMessages,
  },
  { run: (s) => s.createSession(sessionArgs), command: 'create_shared_session', args: sessionArgs, method: STORE_METHODS.createSession },
  {
    run: (s) => s.renameSession('s-1', 'New'),
    command: 'rename_session',
    args: { sessionId: 's-1', newTitle: 'New', title: 'New' },
    method: STORE_METHODS.renameSession,
  },
  {
    run: (s) => s.pinSession('s-1', false),
    command: 'pin_session',
    args: { sessionId: 's-1', pinned: false },
    method: STORE_METHODS.pinSession,
  },
  {
    run: (s) => s.deleteSession('s-1'),
    command: 'remove_session',
    args: { sessionId: 's-1' },
    method: STORE_METHODS.deleteSession,
  },
];

describe('native command first', () => {
  for (const op of operations) {
    test(`${op.command} answered natively does not reach the daemon`, async () => {
      const { invoke, calls } = fakeInvoke({ [op.command]: () => 'native' });
      const daemon = fakeDaemon();
      const store = createWorkspaceStore({ invoke, inShell: true, daemon, log: recordingLog() });
      assert.equal(await op.run(store), 'native');
      assert.deepEqual(calls, [{ name: op.command, args: op.args }]);
      assert.deepEqual(daemon.calls, []);
    });

    test(`${op.command} failing natively is repeated through ${op.method} with a warning`, async () => {
      const { invoke } = fakeInvoke({ [op.command]: () => Promise.reject('Failed to read projects') });
      const daemon = fakeDaemon();
      const log = recordingLog();
      const store = createWorkspaceStore({ invoke, inShell: true, daemon, log });
      assert.deepEqual(await op.run(store), { from: 'daemon', method: op.method });
      assert.deepEqual(daemon.calls, [{ method: op.method, params: op.args }]);
      assert.equal(log.warnings.length, 1);
      assert.match(log.warnings[0], new RegExp(op.command));
    });

    test(`${op.command} outside the shell goes straight to the daemon`, async () => {
      const daemon = fakeDaemon();
      const store = createWorkspaceStore({ invoke: null, inShell: false, daemon, log: recordingLog() });
      assert.deepEqual(await op.run(store), { from: 'daemon', method: op.method });
      assert.deepEqual(daemon.calls, [{ method: op.method, params: op.args }]);
    });
  }

  test('the daemon error reaches the caller when both paths fail', async () => {
    const { invoke } = fakeInvoke({});
    const daemon = { rpc: async () => Promise.reject(new Error('Daemon answered HTTP 500')) };
    const store = createWorkspaceStore({ invoke, inShell: true, daemon, log: recordingLog() });
    await assert.rejects(store.listSessions(), /HTTP 500/);
  });
});

describe('a shell that checks argument keys as the program does', () => {
  // The program's commands: rename_session reads newTitle, removal is remove_session, and a name
  // it does not know is refused.
  const program = {
    rename_session: (args) => {
      if (!('newTitle' in args)) throw 'invalid args `newTitle` for command `rename_session`: command rename_session missing required key newTitle';
      return null;
    },
    remove_session: (args) => {
      if (!('sessionId' in args)) throw 'invalid args `sessionId` for command `remove_session`: command remove_session missing required key sessionId';
      return null;
    },
  };

  test('renaming and deleting are answered natively, without a daemon', async () => {
    const { invoke, calls } = fakeInvoke(program);
    const daemon = fakeDaemon();
    const log = recordingLog();
    const store = createWorkspaceStore({ invoke, inShell: true, daemon, log });
    await store.renameSession('abc', 'Title');
    await store.deleteSession('abc');
    assert.deepEqual(calls.map((c) => c.name), ['rename_session', 'remove_session']);
    assert.deepEqual(daemon.calls, []);
    assert.deepEqual(log.warnings, []);
  });

  test('when the daemon fails too, the native error comes first', async () => {
    const { invoke } = fakeInvoke({ rename_session: () => Promise.reject('Session ID cannot be empty') });
    const daemon = { rpc: async () => Promise.reject(new Error('Could not reach the daemon at http://127.0.0.1:54321: refused')) };
    const store = createWorkspaceStore({ invoke, inShell: true, daemon, log: recordingLog() });
    await assert.rejects(store.renameSession(' ', 'T'), (err) => {
      assert.ok(err.message.startsWith('Session ID cannot be empty'), err.message);
      assert.match(err.message, /Could not reach the daemon/);
      return true;
    });
  });
});

describe('commands without a daemon counterpart', () => {
  test('the folder chooser passes the chosen folder or null through', async () => {
    for (const reply of ['/home/u/proj', null]) {
      const { invoke } = fakeInvoke({ select_project_folder: () => reply });
      const store = createWorkspaceStore({ invoke, inShell: true, daemon: fakeDaemon() });
      assert.equal(await store.selectProjectFolder(), reply);
    }
  });

  test('their errors go back to the caller and never to the daemon', async () => {
    const { invoke } = fakeInvoke({
      select_project_folder: () => Promise.reject('Folder picker failed: boom'),
      reveal_in_finder: () => Promise.reject('Path does not exist'),
    });
    const daemon = fakeDaemon();
    const store = createWorkspaceStore({ invoke, inShell: true, daemon });
    await assert.rejects(store.selectProjectFolder(), (e) => e === 'Folder picker failed: boom');
    await assert.rejects(store.revealInFinder('/nope'), (e) => e === 'Path does not exist');
    assert.deepEqual(daemon.calls, []);
  });

  test('outside the shell they fail without asking anyone', async () => {
    const daemon = fakeDaemon();
    const store = createWorkspaceStore({ invoke: null, inShell: false, daemon });
    await assert.rejects(store.selectProjectFolder(), /desktop app/);
    assert.deepEqual(daemon.calls, []);
  });
});
