// Client of the local daemon's loopback HTTP interface (JSON-RPC 2.0 on /rpc, /health).
// Everything it needs from the outside world (fetch, the daemon_info command, sleep, the
// console) is passed in, so the token rules can be exercised with fakes.
import { errorText } from './error-text.js';

export const DEFAULT_DAEMON_URL = 'http://127.0.0.1:54321';
export const STARTUP_TRIES = 20;
export const STARTUP_DELAY_MS = 250;
export const HEALTH_TIMEOUT_MS = 2000;

// A daemon_info reply counts only when it carries a non-empty token; its url replaces the
// base unless it is empty.
export function readDaemonInfo(reply) {
  const token = typeof reply?.token === 'string' ? reply.token.trim() : '';
  if (!token) return null;
  const url = typeof reply.url === 'string' ? reply.url.trim() : '';
  return { token, url: url || DEFAULT_DAEMON_URL };
}

export const realSleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * @param {object} deps
 * @param {typeof fetch} deps.fetch
 * @param {(() => Promise<any>) | null} deps.daemonInfo  the daemon_info command, or null when
 *        the page may not ask for it (outside the desktop shell, cloud mode)
 * @param {(ms: number) => Promise<void>} [deps.sleep]
 * @param {{warn: Function}} [deps.log]
 * @param {string} [deps.baseUrl]
 * @param {string|null} [deps.token]
 */
export function createDaemonClient({
  fetch,
  daemonInfo = null,
  sleep = realSleep,
  log = console,
  baseUrl = DEFAULT_DAEMON_URL,
  token = null,
}) {
  let base = baseUrl;
  let heldToken = token && token.trim() ? token.trim() : null;
  let nextId = 1;
  let inFlight = null;

  function take(reply) {
    const info = readDaemonInfo(reply);
    if (!info) return false;
    heldToken = info.token;
    base = info.url;
    return true;
  }

  // One daemon_info call at a time, shared by the start-up loop and every request that waits
  // for a token. Resolves with whether a token was taken and, for a failed call, its error.
  function askDaemonInfo() {
    if (!inFlight) {
      inFlight = Promise.resolve()
        .then(() => daemonInfo())
        .then(
          (reply) => ({ taken: take(reply), error: null }),
          (error) => ({ taken: false, error }),
        )
        .finally(() => {
          inFlight = null;
        });
    }
    return inFlight;
  }

  // Start-up: ask up to STARTUP_TRIES times, STARTUP_DELAY_MS apart, until a token arrives.
  async function start() {
    if (!daemonInfo) return false;
    let lastError = null;
    for (let attempt = 1; attempt <= STARTUP_TRIES; attempt += 1) {
      const { taken, error } = await askDaemonInfo();
      if (taken) return true;
      lastError = error;
      if (attempt < STARTUP_TRIES) await sleep(STARTUP_DELAY_MS);
    }
    if (lastError !== null) {
      log.warn(`daemon_info failed; talking to the daemon without a token: ${errorText(lastError)}`);
    }
    return false;
  }

  // A failed call just leaves the page without a token: the request goes out without one.
  async function refreshToken() {
    if (!daemonInfo) return false;
    return (await askDaemonInfo()).taken;
  }

  async function ensureToken() {
    if (!heldToken) await refreshToken();
  }

  function post(method, params) {
    const headers = { 'Content-Type': 'application/json' };
    if (heldToken) headers.Authorization = `Bearer ${heldToken}`;
    const body = { jsonrpc: '2.0', id: nextId++, method };
    if (params !== undefined) body.params = params;
    return fetch(`${base}/rpc`, { method: 'POST', headers, body: JSON.stringify(body) }).catch((err) => {
      throw new Error(`Could not reach the daemon at ${base}: ${errorText(err)}`);
    });
  }

  async function rpc(method, params) {
    await ensureToken();
    let response = await post(method, params);
    if (response.status === 401) {
      const before = heldToken;
      heldToken = null;
      await refreshToken();
      if (heldToken && heldToken !== before) response = await post(method, params);
    }
    return readRpcResponse(response);
  }

  async function health() {
    await ensureToken();
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), HEALTH_TIMEOUT_MS);
    try {
      const response = await fetch(`${base}/health`, { method: 'GET', signal: controller.signal });
      let body = null;
      try {
        body = await response.json();
      } catch {
        body = null;
      }
      return { ok: response.ok, status: response.status, body };
    } catch (err) {
      return { ok: false, status: 0, body: null, error: errorText(err) };
    } finally {
      clearTimeout(timer);
    }
  }

  return {
    start,
    rpc,
    health,
    refreshToken,
    get baseUrl() {
      return base;
    },
    get hasToken() {
      return heldToken !== null;
    },
  };
}

export async function readRpcResponse(response) {
  let body;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  const rpcError = body && typeof body === 'object' ? body.error : null;
  if (rpcError && typeof rpcError === 'object') {
    throw new Error(typeof rpcError.message === 'string' ? rpcError.message : errorText(rpcError));
  }
  if (!response.ok) throw new Error(`Daemon answered HTTP ${response.status}`);
  if (!body || typeof body !== 'object' || !('result' in body)) {
    throw new Error('Daemon sent no JSON-RPC result');
  }
  return body.result;
}
