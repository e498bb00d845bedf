// The bridge's relay. It runs in an isolated script world of the top frame
// only, the one world in which the native message handler exists, so no other
// frame can reach the handler. The page's internals object hands it each call
// as an event on the document; the relay posts the call with the identity and
// the address of its own document, which the call check judges.
//
// Every document gets an identity of its own, drawn at random here where the
// page's scripts cannot read it. Answers and events come back addressed to
// one document, and the relay hands them to the page only when they are
// meant for this one: a document that came later (a reload, a navigation)
// never sees what an earlier one asked for.
(function () {
  const handler = window.webkit.messageHandlers.torvane;
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  let documentId = "";
  for (const b of bytes) documentId += (b < 16 ? "0" : "") + b.toString(16);
  document.addEventListener("torvane-bridge-call", (e) => {
    if (typeof e.detail !== "string") return;
    e.preventDefault();
    handler.postMessage(documentId + "\n" + location.href + "\n" + e.detail);
  });
  const handOver = (detail) => document.dispatchEvent(new CustomEvent("torvane-bridge-reply", { detail }));
  Object.defineProperty(window, "__TORVANE_ROUTE__", {
    value: (target, message) => {
      if (target === documentId) handOver(message);
    },
  });
  // Many at once: [document, message, document, message, ...]. This
  // document's messages go to the page together, as one JSON array.
  Object.defineProperty(window, "__TORVANE_ROUTE_EACH__", {
    value: (list) => {
      const mine = [];
      for (let i = 0; i + 1 < list.length; i += 2) if (list[i] === documentId) mine.push(list[i + 1]);
      if (mine.length) handOver("[" + mine.join(",") + "]");
    },
  });
})();
