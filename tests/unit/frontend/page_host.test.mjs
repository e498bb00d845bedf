import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fakeInvoke, frontend, recordingLog } from './helpers.mjs';

const { readWorkspaceMode, writeWorkspaceMode, WORKSPACE_MODE_KEY } = await frontend('mode.js');
const { isInDesktopShell, shellInvoke } = await frontend('shell.js');
const { openExternal } = await frontend('external-links.js');
const { startUpdateChecks, installUpdate, downloadProgress, UPDATE_CHECK_INTERVAL_MS } = await frontend('updates.js');

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)) };
}

describe('workspace mode', () => {
  const cases = [['cloud', 'cloud'], ['Cloud', 'local'], ['local', 'local'], [undefined, 'local']];
  for (const [stored, want] of cases) {
    test(`${stored} -> ${want}`, () => {
      const storage = memoryStorage(stored === undefined ? {} : { [WORKSPACE_MODE_KEY]: stored });
      assert.equal(readWorkspaceMode(storage), want);
    });
  }

  test('unreadable storage means local mode; a written mode reads back', () => {
    assert.equal(readWorkspaceMode({ getItem: () => { throw new Error('denied'); } }), 'local');
    const storage = memoryStorage();
    writeWorkspaceMode(storage, 'cloud');
    assert.equal(storage.getItem('torvane:desktop-workspace-mode'), 'cloud');
  });
});

describe('desktop shell', () => {
  test('present exactly when the internals object exists', async () => {
    assert.equal(isInDesktopShell({}), false);
    assert.equal(shellInvoke({}), null);
    const scope = { __TORVANE_INTERNALS__: { invoke: async (name, args) => ({ name, args }) } };
    assert.equal(isInDesktopShell(scope), true);
    assert.deepEqual(await shellInvoke(scope)('x', { a: 1 }), { name: 'x', args: { a: 1 } });
  });
});

describe('external links', () => {
  test('opened through the shell with the path key', async () => {
    const { invoke, calls } = fakeInvoke({ 'plugin:shell|open': () => null });
    const opened = [];
    await openExternal('https://example.com/', { invoke, openWindow: (u) => opened.push(u) });
    assert.deepEqual(calls, [{ name: 'plugin:shell|open', args: { path: 'https://example.com/' } }]);
    assert.deepEqual(opened, []);
  });

  test('opened by the page when the shell fails or is absent', async () => {
    const { invoke } = fakeInvoke({});
    const opened = [];
    await openExternal('https://a/', { invoke, openWindow: (u) => opened.push(u), log: recordingLog() });
    await openExternal('https://b/', { invoke: null, openWindow: (u) => opened.push(u) });
    assert.deepEqual(opened, ['https://a/', 'https://b/']);
  });
});

describe('updates', () => {
  test('checked at once and every 6 hours; failures stay quiet', async () => {
    let answer = Promise.reject('network down');
    answer.catch(() => {});
    const { invoke, calls } = fakeInvoke({ 'plugin:updater|check': () => answer });
    const found = [];
    let scheduled = null;
    startUpdateChecks({
      invoke,
      onUpdate: (u) => found.push(u),
      setIntervalFn: (fn, ms) => (scheduled = { fn, ms }),
    });
    assert.equal(scheduled.ms, UPDATE_CHECK_INTERVAL_MS);
    assert.equal(UPDATE_CHECK_INTERVAL_MS, 21_600_000);
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(found, []);
    answer = { rid: 7, version: '0.2.0' };
    await scheduled.fn();
    assert.deepEqual(found, [{ rid: 7, version: '0.2.0' }]);
    assert.equal(calls.length, 2);
  });

  test('installing downloads and installs, then restarts', async () => {
    const { invoke, calls } = fakeInvoke({
      'plugin:updater|download_and_install': () => null,
      'plugin:process|restart': () => null,
    });
    await installUpdate(invoke, { rid: 7 });
    assert.deepEqual(calls.map((c) => c.name), ['plugin:updater|download_and_install', 'plugin:process|restart']);
    assert.deepEqual(calls[0].args, { rid: 7 });
  });

  test('a progress channel travels as onEvent', async () => {
    const { invoke, calls } = fakeInvoke({
      'plugin:updater|download_and_install': () => null,
      'plugin:process|restart': () => null,
    });
    const channel = { toJSON: () => '__CHANNEL__:3' };
    await installUpdate(invoke, { rid: 7 }, channel);
    assert.deepEqual(calls[0].args, { rid: 7, onEvent: channel });
  });

  const progressCases = [
    {
      name: 'known length',
      events: [
        { event: 'Started', data: { contentLength: 10 } },
        { event: 'Progress', data: { chunkLength: 4 } },
        { event: 'Progress', data: { chunkLength: 6 } },
        { event: 'Finished' },
      ],
      want: [{ received: 0, total: 10 }, { received: 4, total: 10 }, { received: 10, total: 10 },
        { received: 10, total: 10 }],
    },
    {
      name: 'no length until the end; unknown events ignored',
      events: [
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 5 } },
        { event: 'Other' },
        null,
        { event: 'Finished' },
      ],
      want: [{ received: 0, total: null }, { received: 5, total: null }, { received: 5, total: 5 }],
    },
  ];
  for (const { name, events, want } of progressCases) {
    test(`download progress: ${name}`, () => {
      const seen = [];
      const onEvent = downloadProgress((p) => seen.push(p));
      for (const e of events) onEvent(e);
      assert.deepEqual(seen, want);
    });
  }
});
