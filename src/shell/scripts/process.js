// Page-side interface of the process set.
(function () {
  const internals = window.__TORVANE_INTERNALS__;
  if (!internals) return;
  internals.process = {
    exit: (code) => internals.invoke("plugin:process|exit", { code: code || 0 }),
    relaunch: () => internals.invoke("plugin:process|restart"),
  };
})();
