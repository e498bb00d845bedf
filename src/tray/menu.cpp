#include "tray/menu.hpp"

#include <algorithm>

namespace torvane::tray {

namespace {

// Show, then focus; a window that is gone does nothing, and neither request
// reports back.
bool bring_main_forward(shell::App& app) {
  auto main = app.get_window("main");
  if (!main) return false;
  main->show();
  main->set_focus();
  return true;
}

}  // namespace

void handle_tray_menu_event(shell::App& app, std::string_view id) {
  auto item = std::find_if(kTrayMenu.begin(), kTrayMenu.end(), [&](const auto& i) { return i.id == id; });
  if (item == kTrayMenu.end()) return;
  if (item->id == "quit") {
    // The exit handling stops the sidecars this program started.
    app.request_exit(0);
    return;
  }
  if (!bring_main_forward(app)) return;
  if (!item->event.empty()) app.emit(std::string(item->event), json(nullptr));
}

void handle_tray_icon_event(shell::App& app, const TrayIconEvent& event) {
  if (event.kind == TrayIconEventKind::Click && event.button == MouseButton::Left &&
      event.state == MouseButtonState::Up)
    bring_main_forward(app);
}

}  // namespace torvane::tray
