// Page-side interface of the updater set.
(function () {
  const internals = window.__TORVANE_INTERNALS__;
  if (!internals) return;
  internals.updater = {
    check: (options) => internals.invoke("plugin:updater|check", options || {}),
    // onEvent: a Channel that receives Started, Progress and Finished.
    download: (rid, onEvent) => internals.invoke("plugin:updater|download", { rid, onEvent }),
    install: (rid) => internals.invoke("plugin:updater|install", { rid }),
    downloadAndInstall: (rid, onEvent) =>
      internals.invoke("plugin:updater|download_and_install", { rid, onEvent }),
  };
})();
