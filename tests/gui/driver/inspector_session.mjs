// One connection to WebKitGTK's remote inspector for one web view. WebKit speaks to the page through targets:
// commands go inside Target.sendMessageToTarget, answers and events come back inside
// Target.dispatchMessageFromTarget. A navigation may swap the page's process, which replaces the target; the
// session follows the committed one.
import { WebSocketClient } from './websocket.mjs';

export class InspectorSession {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map(); // id -> { resolve, reject, targetId }
    this.targetId = null;
    this.targetWaiters = [];
    this.listeners = new Set(); // (method, params) for every page event
    this.closedReason = null;
    socket.onMessage = (text) => this.#receive(JSON.parse(text));
    socket.onClose = (reason) => {
      this.closedReason = reason;
      this.#rejectAll((entry) => true, `inspector connection ended: ${reason}`);
    };
  }

  static async connect(url) {
    return new InspectorSession(await WebSocketClient.connect(url));
  }

  close() {
    this.socket.close();
  }

  onEvent(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Sends one command to the current page target and returns its result object.
  async send(method, params = {}, { timeoutMs = 30000 } = {}) {
    const targetId = await this.#currentTarget(timeoutMs);
    const inner = this.#request(method, params, targetId, timeoutMs);
    this.#outer('Target.sendMessageToTarget', {
      targetId, message: JSON.stringify({ id: inner.id, method, params }),
    });
    return inner.promise;
  }

  #request(method, params, targetId, timeoutMs) {
    const id = this.nextId++;
    const promise = new Promise((resolve, reject) => {
      if (this.closedReason) {
        reject(new Error(`inspector connection ended: ${this.closedReason}`));
        return;
      }
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method} got no answer in ${timeoutMs} ms`));
      }, timeoutMs);
      this.pending.set(id, {
        method, targetId,
        resolve: (value) => { clearTimeout(timer); resolve(value); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
    });
    return { id, promise };
  }

  #outer(method, params) {
    const { id, promise } = this.#request(method, params, null, 30000);
    promise.catch(() => {}); // failures of the envelope show up as the inner command's timeout
    this.socket.send(JSON.stringify({ id, method, params }));
  }

  #currentTarget(timeoutMs) {
    if (this.targetId !== null) return Promise.resolve(this.targetId);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the inspector announced no page target')), timeoutMs);
      this.targetWaiters.push((id) => { clearTimeout(timer); resolve(id); });
    });
  }

  #setTarget(id) {
    this.targetId = id;
    const waiters = this.targetWaiters;
    this.targetWaiters = [];
    for (const wake of waiters) wake(id);
  }

  #settle(message) {
    const entry = this.pending.get(message.id);
    if (!entry) return;
    this.pending.delete(message.id);
    if (message.error) entry.reject(new Error(`${entry.method}: ${message.error.message}`));
    else entry.resolve(message.result);
  }

  #rejectAll(matches, text) {
    for (const [id, entry] of this.pending) {
      if (!matches(entry)) continue;
      this.pending.delete(id);
      entry.reject(new Error(`${entry.method}: ${text}`));
    }
  }

  #receive(message) {
    if (message.id !== undefined) {
      this.#settle(message);
      return;
    }
    const { method, params } = message;
    if (method === 'Target.targetCreated') {
      const info = params.targetInfo;
      if (info.type === 'page' && !info.isProvisional) this.#setTarget(info.targetId);
    } else if (method === 'Target.didCommitProvisionalTarget') {
      const old = params.oldTargetId;
      this.#rejectAll((entry) => entry.targetId === old, 'the page was replaced by a navigation');
      this.#setTarget(params.newTargetId);
    } else if (method === 'Target.targetDestroyed') {
      if (params.targetId === this.targetId) this.targetId = null;
      this.#rejectAll((entry) => entry.targetId === params.targetId, 'the page target went away');
    } else if (method === 'Target.dispatchMessageFromTarget') {
      if (params.targetId !== this.targetId) return;
      const inner = JSON.parse(params.message);
      if (inner.id !== undefined) this.#settle(inner);
      else for (const listener of this.listeners) listener(inner.method, inner.params);
    }
  }
}
