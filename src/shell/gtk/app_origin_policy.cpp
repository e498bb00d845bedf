#include "shell/gtk/app_origin_policy.hpp"

#include <string>
#include <string_view>

#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/desktop.hpp"
#include "shell/app.hpp"

namespace torvane::shell::gtk {

namespace {

bool is_web_address(std::string_view address) {
  return text::starts_with(address, "http://") || text::starts_with(address, "https://");
}

void open_in_browser(const std::string& address) {
  if (!platform::is_openable_address(address)) return;
  if (Status st = platform::open_in_default_handler(address); !st)
    log::warn(log::kLib, "could not open a link in the default browser: " + st.error());
}

// A navigation the user asked for: a click on a link, or a new window opened
// by a script that runs for a click.
bool is_user_activated(WebKitNavigationAction* action, WebKitPolicyDecisionType type) {
  if (!webkit_navigation_action_is_user_gesture(action)) return false;
  return type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

// WebKit asks the same question for the page and for the frames inside it,
// and tells them apart only once a response comes: so a navigation of another
// origin that the user did not ask for goes on to its response, which is
// refused for the page itself.
gboolean decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  if (App::is_local_origin(address)) return FALSE;
  if (is_web_address(address) && is_user_activated(action, type)) {
    open_in_browser(address);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean decide_response(WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (uri && App::is_local_origin(uri)) return FALSE;
  log::warn(log::kLib, "refused to leave the application's page for another origin");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(decision);
  return decide_navigation(decision, type);
}

// A load of the page that has no response to judge (about:blank, a stopped
// redirect chain) is stopped as it starts.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && !App::is_local_origin(uri)) webkit_web_view_stop_loading(view);
}

// What a link or a file carries when it is dragged: WebKit loads such a drop
// in the view when the page does not take it.
bool carries_link(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(target->data));
    std::string_view type = name ? name : "";
    bool link = type == "text/uri-list" || type == "_NETSCAPE_URL" || type == "text/x-moz-url";
    g_free(name);
    if (link) return true;
  }
  return false;
}

// These run before the web view's own handlers; TRUE keeps the drag from it.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_link(context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_link(context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace

void keep_on_app_origin(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

}  // namespace torvane::shell::gtk
