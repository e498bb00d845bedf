#include "shell/gtk/guarded_navigation.hpp"

#include "base/log.hpp"

namespace torvane::shell::gtk {

namespace {

constexpr const char* kGuardKey = "torvane-navigation-guard";

struct Guarded {
  std::shared_ptr<const NavigationGuard> guard;
  // The address of the page on show (of the main frame, as last committed).
  std::string shown;
  // The address of the last navigation that the guard allowed.
  std::string allowed;
};

Guarded* guarded_of(WebKitWebView* view) { return static_cast<Guarded*>(g_object_get_data(G_OBJECT(view), kGuardKey)); }

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// What leads the view to the navigation's address. For a server redirect it
// is the address that answered with the redirect: the request of the page
// being loaded, which WebKit moves on to the new address only once the
// redirect is allowed. Anything else was started by the page on show (its
// script, a link or a form, or those of a frame inside it) or by the program.
std::string leading_address(WebKitWebView* view, WebKitNavigationAction* action, const Guarded& guarded) {
  if (!webkit_navigation_action_is_redirect(action)) return guarded.shown;
  WebKitWebResource* loading = webkit_web_view_get_main_resource(view);
  const char* uri = loading ? webkit_web_resource_get_uri(loading) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* guarded = static_cast<Guarded*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string to = uri ? uri : "";
  if ((*guarded->guard)(to, leading_address(view, action, *guarded))) {
    guarded->allowed = std::move(to);
    return FALSE;
  }
  log::warn(log::kLib, "a navigation of a guarded window was refused");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Guarded*>(data)->shown = uri_of(view);
}

}  // namespace

void guard_navigation(WebKitWebView* view, std::shared_ptr<const NavigationGuard> guard) {
  auto* guarded = new Guarded{std::move(guard), {}, {}};
  g_object_set_data_full(G_OBJECT(view), kGuardKey, guarded, [](gpointer data) { delete static_cast<Guarded*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), guarded);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), guarded);
}

std::string view_address(WebKitWebView* view) {
  std::string address = uri_of(view);
  const Guarded* guarded = guarded_of(view);
  if (!guarded || address == guarded->shown || address == guarded->allowed) return address;
  // On its way to an address the guard has not allowed (yet).
  if (webkit_web_view_is_loading(view)) return guarded->shown;
  // The page on show has changed its own address, within its origin.
  return (*guarded->guard)(address, guarded->shown) ? address : guarded->shown;
}

}  // namespace torvane::shell::gtk
