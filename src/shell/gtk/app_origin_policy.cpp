#include "shell/gtk/app_origin_policy.hpp"

#include <string>
#include <string_view>

#include "base/app_origin.hpp"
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

// The application's scheme serves nothing but its own origin: another host of
// it (or the same host in other letters) is answered with an error, and a
// redirect into it is refused by the network layer, so either would only put
// WebKit's error page where a document was. Nothing that leads there is
// started, in the page or in a frame.
bool ends_in_error_page(WebKitNavigationAction* action, const std::string& address) {
  const char* scheme = g_uri_peek_scheme(address.c_str());
  if (!scheme || std::string_view(scheme) != kAppScheme) return false;
  return webkit_navigation_action_is_redirect(action) || !App::is_local_origin(address);
}

// WebKit asks the same question for the page and for the frames inside it,
// and tells them apart only once a response comes: so a navigation of another
// origin that the user did not ask for goes on to its response, which is
// refused for the page itself. A load that never has a response (about:blank)
// is caught once it is shown.
gboolean decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  if (ends_in_error_page(action, address)) {
    log::warn(log::kLib, "refused a navigation to an address the application's scheme does not serve");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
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

// What the view shows, so that the application's page can be brought back
// when something else takes its place.
struct ShownPage {
  // The application's page the view showed last; its start page until then.
  std::string address = std::string(kAppOrigin) + "/";
  bool on_app_page = false;  // the document shown is that page
  int reloads = 0;           // loads of the page started here since it last loaded in full
};

// Bringing the page back when the page itself cannot be loaded would go on
// for ever; after this many tries in a row the view shows what failed.
constexpr int kMaxReloads = 3;

bool load_app_page_again(WebKitWebView* view, ShownPage& shown) {
  if (shown.reloads >= kMaxReloads) return false;
  ++shown.reloads;
  log::warn(log::kLib, "the main window lost the application's page; loading it again");
  webkit_web_view_load_uri(view, shown.address.c_str());
  return true;
}

// A document of another address that got in without a response to refuse
// (about:blank from a script or a frame) is replaced by the page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& shown = *static_cast<ShownPage*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  std::string address = uri ? uri : "";
  if (event == WEBKIT_LOAD_FINISHED && shown.on_app_page) shown.reloads = 0;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  shown.on_app_page = App::is_local_origin(address);
  if (shown.on_app_page)
    shown.address = address;
  else
    load_app_page_again(view, shown);
}

// A load that fails shows no error page in place of the page: one that fails
// before it is shown leaves the document as it was, and the page is loaded
// again when that document is not the page. Loads that were cancelled or
// refused here end quietly in WebKit anyway.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar*, GError* error, gpointer data) {
  auto& shown = *static_cast<ShownPage*>(data);
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  if (event == WEBKIT_LOAD_COMMITTED) shown.on_app_page = false;
  if (shown.on_app_page) return TRUE;
  return load_app_page_again(view, shown);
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
  auto* shown = new ShownPage;
  g_object_set_data_full(G_OBJECT(view), "torvane-shown-page", shown,
                         [](gpointer data) { delete static_cast<ShownPage*>(data); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), shown);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), shown);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

}  // namespace torvane::shell::gtk
