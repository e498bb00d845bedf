#pragma once
// The tray menu's items and what clicks on the menu and on the icon do. The
// handlers talk to the application only through its window "main", events to
// every listener and the exit request.
#include <array>
#include <string_view>

#include "shell/app.hpp"

namespace torvane::tray {

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
  std::string_view event;  // emitted after "main" is brought forward; empty for none
};

// In menu order: plain text items, all enabled, no accelerators, no separators.
inline constexpr std::array<TrayMenuItem, 5> kTrayMenu = {{
    {"show", "Show Workbench", ""},
    {"scan", "Run Quick Scan", "tray-trigger-scan"},
    {"status", "Security Status: Protected", "tray-show-status"},
    {"settings", "Settings", "tray-show-settings"},
    {"quit", "Quit Torvane", ""},
}};

inline constexpr std::string_view kTrayId = "torvane-tray";
inline constexpr std::string_view kTrayTooltip = "Torvane AI Security Workbench";

// A click on a menu item, by the item's id (compared whole and
// case-sensitively; an unknown id does nothing).
void handle_tray_menu_event(shell::App& app, std::string_view id);

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
};

// The release of a left click brings "main" forward; every other event does
// nothing (the menu opens on a right click without the program's help).
void handle_tray_icon_event(shell::App& app, const TrayIconEvent& event);

}  // namespace torvane::tray
