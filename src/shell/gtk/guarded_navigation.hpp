#pragma once
// A web view that shows pages of another origin under a navigation guard (the
// sign-in window) asks the guard before it goes anywhere.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/window_settings.hpp"

namespace torvane::shell::gtk {

// Every navigation of the view (started by the program, a script, a link, a
// form, or a server redirect; of the page or of a frame inside it) goes on only
// when the guard allows it; a refused one leaves the view on the page it shows.
void guard_navigation(WebKitWebView* view, std::shared_ptr<const NavigationGuard> guard);

// The view's address, as the window reports it. A guarded view reports only
// addresses that the guard allowed: WebKit shows the target of a server
// redirect before it asks about it (and a refused one until its load has
// wound down), and a page may change the address it shows by the history API
// without any navigation; meanwhile the view reports the page it shows.
std::string view_address(WebKitWebView* view);

}  // namespace torvane::shell::gtk
