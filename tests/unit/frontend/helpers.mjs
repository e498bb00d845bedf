// Fakes and small servers shared by the front-end logic tests.
import http from 'node:http';

export const FRONTEND = new URL('../../../frontend/js/', import.meta.url);
export const frontend = (name) => import(new URL(name, FRONTEND).href);

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function recordingLog() {
  const warnings = [];
  return { warnings, warn: (...args) => warnings.push(args.join(' ')) };
}

// An invoke that answers from a table of handlers; a missing handler rejects the way the shell
// rejects an unknown command.
export function fakeInvoke(handlers = {}) {
  const calls = [];
  const invoke = async (name, args) => {
    calls.push({ name, args });
    const handler = handlers[name];
    if (!handler) throw `unknown command ${name}`;
    return handler(args);
  };
  return { invoke, calls };
}

// A JSON-RPC endpoint on 127.0.0.1 whose answers the test decides per request.
export async function startRpcServer(answer) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      const request = {
        method: req.method,
        url: req.url,
        authorization: req.headers.authorization ?? null,
        body: body ? JSON.parse(body) : null,
      };
      requests.push(request);
      const reply = answer(request, requests.length);
      if (reply === 'stall') return;
      res.writeHead(reply.status ?? 200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(reply.body ?? null));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
