#pragma once
// The tray icon and its menu, built once by the setup hook.
#include "base/result.hpp"
#include "shell/app.hpp"

namespace torvane::tray {

// Exports the icon and the menu on the session bus and keeps them, with their
// handlers, in the application's managed state until the application ends.
// Fails when the session bus cannot be reached; a bus without a panel to show
// the icon is no failure (the icon is registered once a panel appears).
Status setup_tray(shell::App& app);

}  // namespace torvane::tray
