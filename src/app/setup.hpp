#pragma once
#include "base/result.hpp"
#include "shell/app.hpp"

namespace torvane::app {

// Start-up work once the main window exists: the updater set, the store, the
// tray and the sidecar start-up task.
Status setup_app(shell::App& app);

// Clean-up on the way out: stops the sidecars this program started; never
// prevents an exit.
void handle_run_event(shell::App& app, const shell::RunEvent& event);

}  // namespace torvane::app
