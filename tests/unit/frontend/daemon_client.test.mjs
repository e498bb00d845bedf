import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { deferred, frontend, recordingLog, startRpcServer } from './helpers.mjs';

const { createDaemonClient, readDaemonInfo, readRpcResponse, DEFAULT_DAEMON_URL, STARTUP_TRIES } =
  await frontend('daemon-client.js');

const noSleep = async () => {};

function scriptedInfo(replies) {
  const calls = { count: 0 };
  const daemonInfo = async () => {
    const reply = replies[Math.min(calls.count, replies.length - 1)];
    calls.count += 1;
    if (reply instanceof Error) throw reply.message;
    return typeof reply === 'function' ? reply() : reply;
  };
  return { daemonInfo, calls };
}

describe('reading daemon_info replies', () => {
  const cases = [
    { reply: { token: '  abc  ', url: ' http://127.0.0.1:6000 ' }, want: { token: 'abc', url: 'http://127.0.0.1:6000' } },
    { reply: { token: 'abc', url: '   ' }, want: { token: 'abc', url: DEFAULT_DAEMON_URL } },
    { reply: { token: 'abc', url: null }, want: { token: 'abc', url: DEFAULT_DAEMON_URL } },
    { reply: { token: '   ', url: 'http://127.0.0.1:6000' }, want: null },
    { reply: { token: null, url: 'http://127.0.0.1:6000' }, want: null },
    { reply: null, want: null },
  ];
  for (const { reply, want } of cases) {
    test(JSON.stringify(reply), () => assert.deepEqual(readDaemonInfo(reply), want));
  }
});

describe('start-up loop', () => {
  test('takes the first reply that carries a token, 250 ms apart', async () => {
    const sleeps = [];
    const { daemonInfo, calls } = scriptedInfo([
      new Error('daemon not ready'),
      { token: '', url: 'http://127.0.0.1:1' },
      { token: 'tok', url: 'http://127.0.0.1:7000' },
    ]);
    const client = createDaemonClient({ fetch: null, daemonInfo, sleep: async (ms) => sleeps.push(ms) });
    assert.equal(await client.start(), true);
    assert.equal(calls.count, 3);
    assert.deepEqual(sleeps, [250, 250]);
    assert.equal(client.baseUrl, 'http://127.0.0.1:7000');
    assert.equal(client.hasToken, true);
  });

  test('gives up after 20 tries and warns only when the last try failed', async () => {
    for (const [last, warns] of [[new Error('command failed'), 1], [{ token: '' }, 0]]) {
      const log = recordingLog();
      const sleeps = [];
      const { daemonInfo, calls } = scriptedInfo([...Array(STARTUP_TRIES - 1).fill({ token: '' }), last]);
      const client = createDaemonClient({ fetch: null, daemonInfo, sleep: async (ms) => sleeps.push(ms), log });
      assert.equal(await client.start(), false);
      assert.equal(calls.count, 20);
      assert.equal(sleeps.length, 19);
      assert.equal(log.warnings.length, warns);
      assert.equal(client.baseUrl, DEFAULT_DAEMON_URL);
      assert.equal(client.hasToken, false);
    }
  });

  test('a daemon that writes its token late is found by the next request', async () => {
    const server = await startRpcServer((req) => ({ body: { jsonrpc: '2.0', id: req.body.id, result: 'ok' } }));
    try {
      let written = false;
      const daemonInfo = async () => (written ? { token: 'late', url: server.url } : { token: '' });
      const client = createDaemonClient({ fetch, daemonInfo, sleep: noSleep });
      assert.equal(await client.start(), false);
      written = true;
      assert.equal(await client.rpc('torvane.model.list', {}), 'ok');
      assert.equal(server.requests[0].authorization, 'Bearer late');
    } finally {
      await server.close();
    }
  });

  test('without the daemon_info command nothing is asked', async () => {
    const client = createDaemonClient({ fetch: null, daemonInfo: null });
    assert.equal(await client.start(), false);
  });
});

describe('token before requests', () => {
  test('concurrent requests share one daemon_info call', async () => {
    const pending = deferred();
    let infoCalls = 0;
    const server = await startRpcServer((req) => ({ body: { jsonrpc: '2.0', id: req.body.id, result: req.body.method } }));
    try {
      const client = createDaemonClient({
        fetch,
        daemonInfo: () => {
          infoCalls += 1;
          return pending.promise;
        },
        baseUrl: server.url,
      });
      const results = Promise.all(['a', 'b', 'c'].map((m) => client.rpc(m, {})));
      await new Promise((r) => setTimeout(r, 20));
      assert.equal(infoCalls, 1);
      pending.resolve({ token: 'shared', url: server.url });
      assert.deepEqual(await results, ['a', 'b', 'c']);
      assert.equal(infoCalls, 1);
      assert.deepEqual(server.requests.map((r) => r.authorization), ['Bearer shared', 'Bearer shared', 'Bearer shared']);
      const ids = server.requests.map((r) => r.body.id).sort();
      assert.deepEqual(ids, [1, 2, 3]);
    } finally {
      await server.close();
    }
  });

  test('a request made during the start-up loop shares its daemon_info call', async () => {
    const pending = deferred();
    let infoCalls = 0;
    const server = await startRpcServer((req) => ({ body: { jsonrpc: '2.0', id: req.body.id, result: 'ok' } }));
    try {
      const client = createDaemonClient({
        fetch,
        daemonInfo: () => {
          infoCalls += 1;
          return pending.promise;
        },
        sleep: noSleep,
        baseUrl: server.url,
      });
      const started = client.start();
      const request = client.rpc('torvane.model.list', {});
      pending.resolve({ token: 'one', url: server.url });
      assert.equal(await started, true);
      assert.equal(await request, 'ok');
      assert.equal(infoCalls, 1);
      assert.equal(server.requests[0].authorization, 'Bearer one');
    } finally {
      await server.close();
    }
  });

  test('a failing daemon_info lets the request go without a token, and is asked again next time', async () => {
    let infoCalls = 0;
    const server = await startRpcServer((req) => ({ body: { jsonrpc: '2.0', id: req.body.id, result: 1 } }));
    try {
      const client = createDaemonClient({
        fetch,
        daemonInfo: async () => {
          infoCalls += 1;
          throw 'Daemon not running';
        },
        baseUrl: server.url,
      });
      await client.rpc('x', {});
      await client.rpc('y', {});
      assert.equal(infoCalls, 2);
      assert.deepEqual(server.requests.map((r) => r.authorization), [null, null]);
      assert.deepEqual(server.requests[0].body, { jsonrpc: '2.0', id: 1, method: 'x', params: {} });
    } finally {
      await server.close();
    }
  });

  test('a held token is not asked for again', async () => {
    let infoCalls = 0;
    const server = await startRpcServer((req) => ({ body: { jsonrpc: '2.0', id: req.body.id, result: 1 } }));
    try {
      const client = createDaemonClient({
        fetch,
        daemonInfo: async () => {
          infoCalls += 1;
          return { token: 't', url: server.url };
        },
        baseUrl: server.url,
      });
      await client.rpc('x');
      await client.rpc('y');
      assert.equal(infoCalls, 1);
    } finally {
      await server.close();
    }
  });
});

describe('HTTP 401', () => {
  // The server accepts only the token it currently considers valid.
  async function withServer(validToken, run) {
    const state = { valid: validToken };
    const server = await startRpcServer((req) =>
      req.authorization === `Bearer ${state.valid}`
        ? { body: { jsonrpc: '2.0', id: req.body.id, result: 'done' } }
        : { status: 401, body: { error: 'unauthorized' } },
    );
    try {
      await run(server, state);
    } finally {
      await server.close();
    }
  }

  test('a new token repeats the request once', async () => {
    await withServer('new', async (server) => {
      const tokens = ['old', 'new'];
      const client = createDaemonClient({
        fetch,
        daemonInfo: async () => ({ token: tokens.shift(), url: server.url }),
        baseUrl: server.url,
      });
      assert.equal(await client.rpc('torvane.session.list', {}), 'done');
      assert.deepEqual(server.requests.map((r) => r.authorization), ['Bearer old', 'Bearer new']);
      assert.deepEqual(server.requests.map((r) => r.body.id), [1, 2]);
    });
  });

  test('the same token again does not repeat the request', async () => {
    await withServer('other', async (server) => {
      const client = createDaemonClient({
        fetch,
        daemonInfo: async () => ({ token: 'stale', url: server.url }),
        baseUrl: server.url,
      });
      await assert.rejects(client.rpc('m', {}), /HTTP 401/);
      assert.equal(server.requests.length, 1);
    });
  });

  test('no token after the 401 does not repeat the request', async () => {
    await withServer('x', async (server) => {
      const replies = [{ token: 'first', url: server.url }, { token: '' }];
      const client = createDaemonClient({ fetch, daemonInfo: async () => replies.shift(), baseUrl: server.url });
      await assert.rejects(client.rpc('m', {}), /HTTP 401/);
      assert.equal(server.requests.length, 1);
      assert.equal(client.hasToken, false);
    });
  });

  test('the request is repeated at most once', async () => {
    await withServer('never', async (server) => {
      let n = 0;
      const client = createDaemonClient({
        fetch,
        daemonInfo: async () => ({ token: `t${(n += 1)}`, url: server.url }),
        baseUrl: server.url,
      });
      await assert.rejects(client.rpc('m', {}), /HTTP 401/);
      assert.equal(server.requests.length, 2);
    });
  });

  test('a 401 without any token held picks up a token that arrived since', async () => {
    await withServer('fresh', async (server) => {
      const replies = [{ token: '' }, { token: 'fresh', url: server.url }];
      const client = createDaemonClient({ fetch, daemonInfo: async () => replies.shift(), baseUrl: server.url });
      assert.equal(await client.rpc('m', {}), 'done');
      assert.deepEqual(server.requests.map((r) => r.authorization), [null, 'Bearer fresh']);
    });
  });
});

describe('replies', () => {
  test('a JSON-RPC error rejects with its message', async () => {
    const server = await startRpcServer((req) => ({
      body: { jsonrpc: '2.0', id: req.body.id, error: { code: -32601, message: 'Method not found' } },
    }));
    try {
      const client = createDaemonClient({ fetch, baseUrl: server.url, token: 't' });
      await assert.rejects(client.rpc('nope', {}), { message: 'Method not found' });
    } finally {
      await server.close();
    }
  });

  test('an unreachable daemon rejects', async () => {
    const server = await startRpcServer(() => ({ body: {} }));
    await server.close();
    const client = createDaemonClient({ fetch, baseUrl: server.url, token: 't' });
    await assert.rejects(client.rpc('m', {}));
  });
});

describe('health', () => {
  test('GET /health reports the daemon as up', async () => {
    const server = await startRpcServer(() => ({ body: { status: 'ok' } }));
    try {
      const client = createDaemonClient({ fetch, baseUrl: server.url, token: 't' });
      const health = await client.health();
      assert.equal(health.ok, true);
      assert.deepEqual(health.body, { status: 'ok' });
      assert.equal(server.requests[0].method, 'GET');
      assert.equal(server.requests[0].url, '/health');
    } finally {
      await server.close();
    }
  });

  test('a daemon that does not answer counts as down after 2 s', async () => {
    const server = await startRpcServer(() => 'stall');
    try {
      const client = createDaemonClient({ fetch, baseUrl: server.url, token: 't' });
      const started = Date.now();
      const health = await client.health();
      const waited = Date.now() - started;
      assert.equal(health.ok, false);
      assert.ok(waited >= 1900 && waited < 5000, `waited ${waited} ms`);
    } finally {
      await server.close();
    }
  });
});

describe('reading JSON-RPC responses', () => {
  const json = (status, body) => new Response(body === undefined ? '' : JSON.stringify(body), { status });
  const cases = [
    { name: 'result', response: () => json(200, { jsonrpc: '2.0', id: 1, result: [1] }), want: [1] },
    { name: 'null result', response: () => json(200, { jsonrpc: '2.0', id: 1, result: null }), want: null },
    { name: 'error object', response: () => json(200, { jsonrpc: '2.0', id: 1, error: { code: 1, message: 'boom' } }), error: { message: 'boom' } },
    { name: 'error object on HTTP 500', response: () => json(500, { error: { message: 'broken' } }), error: { message: 'broken' } },
    { name: 'HTTP 500 without body', response: () => json(500), error: /HTTP 500/ },
    { name: 'no result member', response: () => json(200, { jsonrpc: '2.0', id: 1 }), error: /no JSON-RPC result/ },
    { name: 'not JSON', response: () => new Response('<html>', { status: 200 }), error: /no JSON-RPC result/ },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      if (c.error) await assert.rejects(readRpcResponse(c.response()), c.error);
      else assert.deepEqual(await readRpcResponse(c.response()), c.want);
    });
  }
});
