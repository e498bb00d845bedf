// The bridge's relay. It runs in an isolated script world of the top frame
// only, the one world in which the native message handler exists, so no other
// frame can reach the handler. The page's internals object hands it each call
// as an event on the document; the relay posts the call with the address of
// its own document, which the call check judges.
(function () {
  const handler = window.webkit.messageHandlers.torvane;
  document.addEventListener("torvane-bridge-call", (e) => {
    if (typeof e.detail !== "string") return;
    e.preventDefault();
    handler.postMessage(location.href + "\n" + e.detail);
  });
})();
