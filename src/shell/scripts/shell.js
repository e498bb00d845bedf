// Page-side interface of the shell set; links to the web, mail or telephone
// that open in a new target go to the system's handler instead.
(function () {
  const internals = window.__TORVANE_INTERNALS__;
  if (!internals) return;
  internals.shell = { open: (path) => internals.invoke("plugin:shell|open", { path }) };
  const external = /^(https?:\/\/|mailto:|tel:)/i;
  document.addEventListener("click", (e) => {
    const a = e.target instanceof Element && e.target.closest("a");
    if (!a || e.defaultPrevented || a.target !== "_blank" || !external.test(a.href)) return;
    e.preventDefault();
    internals.shell.open(a.href);
  });
})();
