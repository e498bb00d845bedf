#pragma once
// A web view that shows the application's page keeps it: the application's
// page holds the internals object, and a page of another origin must never
// take its place.
#include <webkit2/webkit2.h>

namespace torvane::shell::gtk {

// Refuses every top-level load of another origin (a script setting
// `location`, a link, a form, a redirect, `window.open`) and every drop of a
// link or file on the view. An http(s) address that the user activates (a
// link click, a `window.open` from a click) opens in the default browser, as
// plugin:shell|open would open it. Frames inside the page may still load what
// they load. No failed load puts an error page in the page's place, and a
// document of another address that still gets shown (about:blank, which has
// no response to refuse) is replaced by the application's page.
void keep_on_app_origin(WebKitWebView* view);

}  // namespace torvane::shell::gtk
