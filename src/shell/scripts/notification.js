// Page-side interface of the notification set, and a Web Notification
// interface that forwards to it.
(function () {
  const internals = window.__TORVANE_INTERNALS__;
  if (!internals) return;
  const notification = {
    isPermissionGranted: () => internals.invoke("plugin:notification|is_permission_granted"),
    requestPermission: () => internals.invoke("plugin:notification|request_permission"),
    sendNotification: (options) => {
      const o = typeof options === "string" ? { title: options } : options;
      return internals.invoke("plugin:notification|notify", { options: o });
    },
  };
  internals.notification = notification;
  class ShellNotification {
    constructor(title, options) {
      notification.sendNotification(Object.assign({ title }, options || {})).catch(() => {});
    }
    static get permission() { return "granted"; }
    static requestPermission() { return Promise.resolve("granted"); }
  }
  try {
    Object.defineProperty(window, "Notification", { value: ShellNotification, configurable: true });
  } catch (_) { /* the page keeps the engine's own */ }
})();
