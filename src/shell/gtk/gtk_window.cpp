#include "shell/gtk/gtk_window.hpp"

#include <JavaScriptCore/JavaScript.h>

#include <memory>

#include "base/app_origin.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/freed_memory.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/app_origin_policy.hpp"
#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/guarded_navigation.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/scripts/global_scripts.hpp"

namespace torvane::shell::gtk {

namespace {

// A script for the top frame only, run before the page's own; world null is
// the page's own world.
void add_top_frame_script(WebKitUserContentManager* manager, std::string_view text, const char* world) {
  std::string source(text);
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto start = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames, start, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames, start, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// WebKit offers a message handler to every frame of the world it is registered
// in and does not say which frame posted. So the handler lives in a world of
// its own, where only the relay of the top frame runs; the relay adds the
// address of its document, and frames of other origins have no way in.
void add_bridge(WebKitUserContentManager* manager, const Context& context, GCallback on_message, gpointer self) {
  add_top_frame_script(manager, bridge_relay_script(), kBridgeWorld);
  if (context.global_api_scripts)
    for (std::string_view text : *context.global_api_scripts) add_top_frame_script(manager, text, nullptr);
  g_signal_connect(manager, "script-message-received::torvane", on_message, self);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, "torvane", kBridgeWorld);
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  // The pixels are constant data of the program; the pixbuf only refers to them.
  return gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width) * 4, nullptr, nullptr);
}

}  // namespace

GtkWindowHandle::GtkWindowHandle(GtkBackend& backend, WindowSettings settings)
    : backend_(backend), settings_(std::move(settings)) {}

GtkWindowHandle::~GtkWindowHandle() = default;

Status GtkWindowHandle::build() {
  const auto& s = settings_;
  const auto& context = backend_.context();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return err("failed to create the window");
  gtk_window_set_title(GTK_WINDOW(window_), s.title.value_or("Torvane").c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(s.width), static_cast<int>(s.height));
  if (s.min_width || s.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(s.min_width.value_or(0));
    hints.min_height = static_cast<int>(s.min_height.value_or(0));
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window_), s.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), s.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window_), s.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), s.skip_taskbar);
  gtk_window_set_deletable(GTK_WINDOW(window_), s.closable);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), s.focusable);
  if (s.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (s.x && s.y) gtk_window_move(GTK_WINDOW(window_), static_cast<int>(*s.x), static_cast<int>(*s.y));
  if (s.theme)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *s.theme == "dark", nullptr);
  if (GdkPixbuf* icon = icon_pixbuf(context.default_window_icon)) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_bridge(manager, context, G_CALLBACK(on_script_message), this);
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  g_object_unref(manager);
  WebKitSettings* ws = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(ws, !s.javascript_disabled);
  // The inspector is there in debug builds unless the window settings say otherwise.
  webkit_settings_set_enable_developer_extras(ws, s.devtools.value_or(kDebugBuild));
  apply_context_menu_policy(view_);
  if (s.user_agent) webkit_settings_set_user_agent(ws, s.user_agent->c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  if (App::is_local_origin(page_address(s.url)))
    keep_on_app_origin(view_);
  else if (s.navigation_guard)
    guard_navigation(view_, s.navigation_guard);

  webkit_web_view_load_uri(view_, page_address(s.url).c_str());
  if (s.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (s.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  if (s.visible) gtk_widget_show_all(window_);
  return {};
}

void GtkWindowHandle::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowHandle*>(self);
  w->destroyed_ = true;
  w->view_ = nullptr;
  w->window_ = nullptr;
  w->backend_.on_destroyed(w->label());
}

void GtkWindowHandle::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // The view shows a new document from here on; what belonged to the one
  // before it goes.
  auto* w = static_cast<GtkWindowHandle*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) w->backend_.on_document_changed(w->label());
}

void GtkWindowHandle::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* w = static_cast<GtkWindowHandle*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value) || !w->view_) return;
  char* text = jsc_value_to_string(value);
  auto posted = bridge::read_posted(text ? text : "");
  if (posted)
    w->backend_.on_message(w->label(), std::string(posted->document), std::string(posted->page_url), posted->message);
  g_free(text);
}

void GtkWindowHandle::eval(const std::string& script) {
  // Answers and events come from any thread; none of them waits for the page.
  // Those that come while a delivery is queued or being evaluated go out
  // together in the next one, in order.
  if (pending_scripts_.push(script)) schedule_delivery();
}

void GtkWindowHandle::route(std::string_view document, std::string message) {
  // WebKit takes the message as a UTF-8 string; JSON text from this program
  // always is one, and anything else is mended rather than lost.
  if (!text::is_valid_utf8(message)) message = text::utf8_lossy(message);
  if (pending_scripts_.push_message(document, std::move(message))) schedule_delivery();
}

void GtkWindowHandle::schedule_delivery() {
  post_to_main([self = shared_from_this()] { self->deliver_scripts(); });
}

void GtkWindowHandle::deliver_scripts() {
  ScriptDelivery delivery = pending_scripts_.take();
  if (!view_) {
    // Nothing is shown any more: what comes meanwhile is dropped the same way.
    while (pending_scripts_.delivered()) pending_scripts_.take();
    return;
  }
  deliver(std::move(delivery));
}

void GtkWindowHandle::delivery_done() {
  if (pending_scripts_.delivered()) deliver_scripts();
}

template <JSCValue* (*Finish)(WebKitWebView*, GAsyncResult*, GError**)>
void GtkWindowHandle::on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<GtkWindowHandle>> self(static_cast<std::shared_ptr<GtkWindowHandle>*>(data));
  GError* error = nullptr;
  // A script that throws was the page's to report; nothing here waits for a value.
  if (JSCValue* value = Finish(WEBKIT_WEB_VIEW(view), result, &error)) g_object_unref(value);
  g_clear_error(&error);
  (*self)->delivery_done();
}

namespace {

// A message this long leaves megabytes of freed copies behind, on its way
// here and inside WebKit.
constexpr std::size_t kLargeMessage = std::size_t{1} << 20;

// Main thread only.
bool release_pending = false;

// Gives memory freed meanwhile back to the system once the main loop has
// nothing else to do; requests made before then are one.
void release_freed_memory_when_idle() {
  if (release_pending) return;
  release_pending = true;
  g_idle_add(
      [](gpointer) -> gboolean {
        release_pending = false;
        platform::release_freed_memory();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// The text as a GVariant string that owns it, without a copy.
GVariant* string_variant(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, owned->c_str(), owned->size() + 1, TRUE,
      [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

}  // namespace

void GtkWindowHandle::deliver(ScriptDelivery delivery) {
  // The relay's world: it hands each answer and event to the page only when
  // the document it is meant for is still the one shown. WebKit answers every
  // evaluation, also one cut short by a navigation or a lost web process.
  const std::string& script = delivery.script;
  auto* self = new std::shared_ptr<GtkWindowHandle>(shared_from_this());
  if (delivery.variables.empty()) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld,
                                        nullptr, nullptr, on_delivered<webkit_web_view_evaluate_javascript_finish>,
                                        self);
    return;
  }
  // Messages go as the arguments of a function whose body is the script:
  // WebKit copies a string argument into the web process as it is, where a
  // string literal in a script would be read by the script parser, which
  // costs several times as long for a reply of megabytes.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  std::size_t bytes = 0;
  for (auto& variable : delivery.variables) {
    bytes += variable.text.size();
    g_variant_builder_add(&arguments, "{sv}", variable.name.c_str(), string_variant(std::move(variable.text)));
  }
  // WebKit only reads the arguments (it takes no reference of its own): the
  // messages are freed when this reference goes.
  GVariant* values = g_variant_ref_sink(g_variant_builder_end(&arguments));
  webkit_web_view_call_async_javascript_function(
      view_, script.c_str(), static_cast<gssize>(script.size()), values, kBridgeWorld, nullptr, nullptr,
      on_delivered<webkit_web_view_call_async_javascript_function_finish>, self);
  g_variant_unref(values);
  if (bytes >= kLargeMessage) release_freed_memory_when_idle();
}

std::string GtkWindowHandle::title() const {
  return on_main([this] {
    if (!window_) return std::string();
    const char* t = gtk_window_get_title(GTK_WINDOW(window_));
    return std::string(t ? t : "");
  });
}

void GtkWindowHandle::set_title(const std::string& title) {
  on_main([this, title] {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  });
}

std::string GtkWindowHandle::url() const {
  return on_main([this] { return view_ ? view_address(view_) : std::string(); });
}

Status GtkWindowHandle::navigate(const std::string& url) {
  return on_main([this, url]() -> Status {
    if (!view_) return err("the window is gone");
    webkit_web_view_load_uri(view_, url.c_str());
    return {};
  });
}

Size GtkWindowHandle::inner_size() const {
  return on_main([this] {
    Size s;
    if (window_) gtk_window_get_size(GTK_WINDOW(window_), &s.width, &s.height);
    return s;
  });
}

Size GtkWindowHandle::outer_size() const {
  return on_main([this] {
    Size s;
    if (window_ && gtk_widget_get_window(window_)) {
      GdkRectangle r;
      gdk_window_get_frame_extents(gtk_widget_get_window(window_), &r);
      s = {r.width, r.height};
    }
    return s;
  });
}

Position GtkWindowHandle::inner_position() const {
  return on_main([this] {
    Position p;
    if (window_ && gtk_widget_get_window(window_)) gdk_window_get_origin(gtk_widget_get_window(window_), &p.x, &p.y);
    return p;
  });
}

Position GtkWindowHandle::outer_position() const {
  return on_main([this] {
    Position p;
    if (window_) gtk_window_get_position(GTK_WINDOW(window_), &p.x, &p.y);
    return p;
  });
}

double GtkWindowHandle::scale_factor() const {
  return on_main([this] { return window_ ? static_cast<double>(gtk_widget_get_scale_factor(window_)) : 1.0; });
}

namespace {
GdkWindowState state_of(GtkWidget* w) {
  GdkWindow* g = w ? gtk_widget_get_window(w) : nullptr;
  return g ? gdk_window_get_state(g) : GdkWindowState(0);
}
}  // namespace

bool GtkWindowHandle::is_visible() const {
  return on_main([this] { return window_ && gtk_widget_get_visible(window_); });
}
bool GtkWindowHandle::is_focused() const {
  return on_main([this] { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); });
}
bool GtkWindowHandle::is_maximized() const {
  return on_main([this] { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); });
}
bool GtkWindowHandle::is_minimized() const {
  return on_main([this] { return (state_of(window_) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}
bool GtkWindowHandle::is_fullscreen() const {
  return on_main([this] { return (state_of(window_) & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
}
bool GtkWindowHandle::is_resizable() const {
  return on_main([this] { return window_ && gtk_window_get_resizable(GTK_WINDOW(window_)); });
}
bool GtkWindowHandle::is_decorated() const {
  return on_main([this] { return window_ && gtk_window_get_decorated(GTK_WINDOW(window_)); });
}
std::string GtkWindowHandle::theme() const {
  return on_main([] {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return std::string(dark ? "dark" : "light");
  });
}

void GtkWindowHandle::show() {
  on_main([this] {
    if (window_) gtk_widget_show_all(window_);
  });
}
void GtkWindowHandle::hide() {
  on_main([this] {
    if (window_) gtk_widget_hide(window_);
  });
}
void GtkWindowHandle::set_focus() {
  on_main([this] {
    if (window_) gtk_window_present(GTK_WINDOW(window_));
  });
}
void GtkWindowHandle::unminimize() {
  on_main([this] {
    if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
  });
}
void GtkWindowHandle::center() {
  on_main([this] {
    if (window_) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ALWAYS);
  });
}
void GtkWindowHandle::toggle_maximize() {
  on_main([this] {
    if (!window_) return;
    if (gtk_window_is_maximized(GTK_WINDOW(window_)))
      gtk_window_unmaximize(GTK_WINDOW(window_));
    else
      gtk_window_maximize(GTK_WINDOW(window_));
  });
}

namespace {
// The pointer's place on the screen, for drags that the page starts.
bool pointer_position(GtkWidget* w, int& x, int& y) {
  GdkDisplay* display = gtk_widget_get_display(w);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return true;
}
}  // namespace

Status GtkWindowHandle::start_dragging() {
  return on_main([this]() -> Status {
    int x = 0, y = 0;
    if (!window_ || !pointer_position(window_, x, y)) return err("no pointer to drag the window with");
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return {};
  });
}

Status GtkWindowHandle::start_resize_dragging(const std::string& direction) {
  static const std::pair<const char*, GdkWindowEdge> edges[] = {{"East", GDK_WINDOW_EDGE_EAST},
                                                                {"North", GDK_WINDOW_EDGE_NORTH},
                                                                {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
                                                                {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
                                                                {"South", GDK_WINDOW_EDGE_SOUTH},
                                                                {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
                                                                {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
                                                                {"West", GDK_WINDOW_EDGE_WEST}};
  return on_main([this, direction]() -> Status {
    int x = 0, y = 0;
    if (!window_ || !pointer_position(window_, x, y)) return err("no pointer to resize the window with");
    for (auto& [name, edge] : edges) {
      if (direction == name) {
        gtk_window_begin_resize_drag(GTK_WINDOW(window_), edge, 1, x, y, GDK_CURRENT_TIME);
        return {};
      }
    }
    return err("unknown resize direction `" + direction + "`");
  });
}

void GtkWindowHandle::close() {
  on_main([this] {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
  });
}

void GtkWindowHandle::destroy() {
  on_main([this] {
    if (window_) gtk_widget_destroy(window_);
  });
}

std::optional<Monitor> GtkWindowHandle::current_monitor() const {
  return on_main([this]() -> std::optional<Monitor> {
    GdkWindow* g = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!g) return std::nullopt;
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(g), g);
    if (!m) return std::nullopt;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    const char* model = gdk_monitor_get_model(m);
    return Monitor{
        model ? model : "", {r.x, r.y}, {r.width, r.height}, static_cast<double>(gdk_monitor_get_scale_factor(m))};
  });
}

}  // namespace torvane::shell::gtk
