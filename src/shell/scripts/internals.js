// The shell's internals object: named calls to the native side, callbacks for
// native events, and the drag region of the page's header bar.
(function () {
  if (window.__TORVANE_INTERNALS__) return;
  const pending = new Map();
  const callbacks = new Map();
  let nextId = 1;

  // JSON.stringify writes a lone UTF-16 surrogate as an escape ("\ud800")
  // that stands for no character, and a strict JSON reader refuses the whole
  // text. Such escapes become U+FFFD; escaped backslashes are stepped over so
  // that a backslash in the text is never read as the start of an escape.
  const escapes = /\\\\|\\u(?:d[89ab][0-9a-f]{2}\\ud[c-f][0-9a-f]{2}|d[89a-f][0-9a-f]{2})/gi;
  function wellFormed(text) {
    if (!/\\ud[89a-f]/i.test(text)) return text;
    return text.replace(escapes, (escape) => (escape.length === 6 ? "\ufffd" : escape));
  }

  // The native message handler is not reachable from the page's own world:
  // the bridge's relay takes each call from this event and posts it.
  const doc = document;
  function post(message) {
    const text = wellFormed(JSON.stringify(message));
    const call = new CustomEvent("torvane-bridge-call", { detail: text, cancelable: true });
    if (doc.dispatchEvent(call)) throw new Error("the native bridge is not available");
  }

  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
    return btoa(text);
  }

  function transformCallback(fn, once) {
    const id = nextId++;
    callbacks.set(id, { fn, once: !!once });
    return id;
  }

  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(data);
  }

  // A channel carries a stream of messages from the native side to one
  // callback; passed as a call argument it travels as "__CHANNEL__:<id>".
  class Channel {
    constructor(onmessage) {
      this.onmessage = typeof onmessage === "function" ? onmessage : () => {};
      this.id = transformCallback((message) => this.onmessage(message));
    }
    close() {
      callbacks.delete(this.id);
    }
    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const callback = nextId++;
      pending.set(callback, { resolve, reject });
      const message = { cmd, callback };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const view = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message.bytes = toBase64(view);
      } else {
        message.payload = args === undefined ? {} : args;
      }
      try {
        post(message);
      } catch (e) {
        pending.delete(callback);
        reject(String(e));
      }
    });
  }

  function answer(callback, ok, value) {
    const entry = pending.get(callback);
    if (!entry) return;
    pending.delete(callback);
    (ok ? entry.resolve : entry.reject)(value);
  }

  // Answers and events for this document, handed over by the relay:
  // {"callback", "ok", "value"} settles a call, {"handler", "message"} runs a
  // callback.
  function take(m) {
    if ("handler" in m) runCallback(m.handler, m.message);
    else answer(m.callback, m.ok, m.value);
  }
  doc.addEventListener("torvane-bridge-reply", (e) => {
    if (typeof e.detail !== "string") return;
    const m = JSON.parse(e.detail);
    if (!Array.isArray(m)) return take(m);
    // Several in order; one whose callback throws does not stop the rest and
    // is still reported.
    for (const each of m) {
      try {
        take(each);
      } catch (err) {
        queueMicrotask(() => {
          throw err;
        });
      }
    }
  });

  async function listen(event, handler, target) {
    const handlerId = transformCallback((e) => handler(e));
    const eventId = await invoke("plugin:event|listen", { event, target, handler: handlerId });
    return () => {
      callbacks.delete(handlerId);
      return invoke("plugin:event|unlisten", { event, eventId });
    };
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload });
  }

  Object.defineProperty(window, "__TORVANE_INTERNALS__", {
    value: { invoke, transformCallback, runCallback, answer, Channel, event: { listen, emit } },
    configurable: false,
    writable: false,
  });

  // Drag region: one press moves the window, a double press toggles maximise.
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    const region = e.target instanceof Element && e.target.closest("[data-torvane-drag-region]");
    if (!region) return;
    if (e.target.closest("button, a, input, select, textarea, [data-torvane-no-drag]")) return;
    e.preventDefault();
    invoke(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging")
      .catch(() => {});
  });
})();
