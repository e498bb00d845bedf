// Page-side interface of the updater set.
(function () {
  const internals = window.__TORVANE_INTERNALS__;
  if (!internals) return;
  internals.updater = {
    check: (options) => internals.invoke("plugin:updater|check", options || {}),
    download: (rid) => internals.invoke("plugin:updater|download", { rid }),
    install: (rid) => internals.invoke("plugin:updater|install", { rid }),
    downloadAndInstall: (rid) => internals.invoke("plugin:updater|download_and_install", { rid }),
  };
})();
