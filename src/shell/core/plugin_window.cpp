// The window and webview sets: queries and the few actions the page may ask.
#include "shell/plugins.hpp"

namespace torvane::shell {

namespace {

json size_json(Size s) { return {{"width", s.width}, {"height", s.height}}; }
json position_json(Position p) { return {{"x", p.x}, {"y", p.y}}; }
// A window that is on no monitor gives JSON null, so the page can tell that from a monitor at
// position 0, 0.
json monitor_json(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  return {{"name", m->name},
          {"position", position_json(m->position)},
          {"size", size_json(m->size)},
          {"scaleFactor", m->scale_factor}};
}

using Query = std::function<json(Window&)>;

// Registers a read of one window under `name`. The window is looked up again on each call, so `q`
// runs only when there is one and needs no null check. A Query returns plain JSON and cannot
// report a failure; commands that can fail, or that need no window, go through `p->add` directly.
void add_query(TablePlugin& p, const std::string& name, Query q) {
  // `q` is captured by value: the table keeps this lambda long after add_query has returned and
  // its parameter is gone.
  p.add(name, [q](App& app, Invoke& call) -> Result<json> {
    auto w = target_window(app, call);
    if (!w) return err("window not found");
    return q(*w);
  });
}

}  // namespace

std::unique_ptr<PluginSet> make_window_plugin() {
  auto p = std::make_unique<TablePlugin>("window");
  add_query(*p, "title", [](Window& w) { return json(w.title()); });
  add_query(*p, "inner_size", [](Window& w) { return size_json(w.inner_size()); });
  add_query(*p, "outer_size", [](Window& w) { return size_json(w.outer_size()); });
  add_query(*p, "inner_position", [](Window& w) { return position_json(w.inner_position()); });
  add_query(*p, "outer_position", [](Window& w) { return position_json(w.outer_position()); });
  add_query(*p, "scale_factor", [](Window& w) { return json(w.scale_factor()); });
  add_query(*p, "theme", [](Window& w) { return json(w.theme()); });
  add_query(*p, "is_visible", [](Window& w) { return json(w.is_visible()); });
  add_query(*p, "is_focused", [](Window& w) { return json(w.is_focused()); });
  add_query(*p, "is_maximized", [](Window& w) { return json(w.is_maximized()); });
  add_query(*p, "is_minimized", [](Window& w) { return json(w.is_minimized()); });
  add_query(*p, "is_fullscreen", [](Window& w) { return json(w.is_fullscreen()); });
  add_query(*p, "is_resizable", [](Window& w) { return json(w.is_resizable()); });
  add_query(*p, "is_decorated", [](Window& w) { return json(w.is_decorated()); });
  add_query(*p, "is_always_on_top", [](Window& w) { return json(w.is_always_on_top()); });
  add_query(*p, "is_enabled", [](Window& w) { return json(w.is_enabled()); });
  add_query(*p, "is_closable", [](Window& w) { return json(w.is_closable()); });
  add_query(*p, "is_maximizable", [](Window& w) { return json(w.is_maximizable()); });
  add_query(*p, "is_minimizable", [](Window& w) { return json(w.is_minimizable()); });
  add_query(*p, "current_monitor", [](Window& w) { return monitor_json(w.current_monitor()); });
  add_query(*p, "primary_monitor", [](Window& w) { return monitor_json(w.current_monitor()); });
  // With no monitor the answer is [], not [null], so a page that walks the list finds only monitor
  // objects.
  add_query(*p, "available_monitors", [](Window& w) {
    auto m = w.current_monitor();
    return m ? json::array({monitor_json(m)}) : json::array();
  });
  add_query(*p, "monitor_from_point", [](Window& w) { return monitor_json(w.current_monitor()); });
  // Scenes and activities exist only on mobile platforms.
  add_query(*p, "activity_name", [](Window&) { return json(nullptr); });
  add_query(*p, "scene_identifier", [](Window&) { return json(nullptr); });
  // Answers null whether or not anything changed: for a window that cannot be resized the call
  // does nothing, and the page gets no error.
  add_query(*p, "internal_toggle_maximize", [](Window& w) {
    if (w.is_resizable()) w.toggle_maximize();
    return json(nullptr);
  });
  // Looks at the whole application, so it needs no target window. The list starts as an explicit
  // array because a default json value is null, which is what the page would get when no window is
  // open.
  p->add("get_all_windows", [](App& app, Invoke&) -> Result<json> {
    json labels = json::array();
    for (auto& w : app.windows()) labels.push_back(w->label());
    return labels;
  });
  // Always an error, so the page's call fails instead of returning made-up coordinates.
  p->add("cursor_position", [](App&, Invoke&) -> Result<json> {
    return err("the cursor position is not available on this platform");
  });
  // Two things can fail here: the window may be missing, or the window may refuse the drag, as the
  // GTK one does when there is no pointer. The second reason is passed on to the page in the
  // window's own words.
  p->add("start_dragging", [](App& app, Invoke& call) -> Result<json> {
    auto w = target_window(app, call);
    if (!w) return err("window not found");
    Status st = w->start_dragging();
    if (!st) return err(st.error());
    return json(nullptr);
  });
  p->add("start_resize_dragging", [](App& app, Invoke& call) -> Result<json> {
    auto w = target_window(app, call);
    // The direction is an edge or corner name such as "North" or "SouthWest". When there is none,
    // the drag takes the lower right corner. Names are not checked here: the GTK window compares
    // them exactly, case included, and answers an unknown one with an error.
    auto dir = arg_string(call, "value");
    if (!w) return err("window not found");
    Status st = w->start_resize_dragging(dir.value_or("SouthEast"));
    if (!st) return err(st.error());
    return json(nullptr);
  });
  return p;
}

std::unique_ptr<PluginSet> make_webview_plugin() {
  auto p = std::make_unique<TablePlugin>("webview");
  // Every window carries exactly one web view with the window's label.
  p->add("get_all_webviews", [](App& app, Invoke&) -> Result<json> {
    json list = json::array();
    // Both fields carry the same label, so a page may use either to address the window.
    for (auto& w : app.windows())
      list.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
    return list;
  });
  // The view fills its window, so its position inside it is fixed at 0, 0; the window is looked up
  // only to report a missing one.
  p->add("webview_position", [](App& app, Invoke& call) -> Result<json> {
    if (!target_window(app, call)) return err("webview not found");
    return json{{"x", 0}, {"y", 0}};
  });
  // For the same reason the view's size is the inner size of the window, without the frame.
  p->add("webview_size", [](App& app, Invoke& call) -> Result<json> {
    auto w = target_window(app, call);
    if (!w) return err("webview not found");
    return size_json(w->inner_size());
  });
  p->add("internal_toggle_devtools", [](App&, Invoke&) -> Result<json> {
    // Release builds carry no developer tools.
    return json(nullptr);
  });
  return p;
}

}  // namespace torvane::shell
