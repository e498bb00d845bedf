#include "app/setup.hpp"

#include "base/log.hpp"
#include "base/text.hpp"
#include "daemon/launch.hpp"
#include "daemon/runner_scripts.hpp"
#include "daemon/state.hpp"
#include "shell/plugins.hpp"
#include "storage/storage_root.hpp"
#include "tray/tray.hpp"

namespace torvane::app {

Status check_updater_settings(const json& s) {
  if (!s.is_object()) return err("updater configuration is missing");
  const json* endpoints = s.contains("endpoints") ? &s["endpoints"] : nullptr;
  if (!endpoints || !endpoints->is_array() || endpoints->empty())
    return err("updater configuration has no endpoints");
  for (const auto& e : *endpoints)
    if (!e.is_string() || !text::starts_with(e.get<std::string>(), "https://"))
      return err("updater endpoints must be HTTPS addresses");
  if (!s.contains("pubkey") || !s["pubkey"].is_string() || s["pubkey"].get<std::string>().empty())
    return err("updater configuration has no public key");
  return {};
}

Status setup_app(shell::App& app) {
  // 1. The updater set, from the configuration; an unusable one ends start-up.
  const auto& settings = app.context().config.plugin_settings;
  auto it = settings.find("updater");
  Status updater = check_updater_settings(it == settings.end() ? json() : json(it->second));
  if (!updater) return updater;
  app.add_plugin(shell::make_updater_plugin());

  // 2. The store; its failures are reported again by each store command.
  if (auto root = storage::ensure_storage_dir(); !root)
    log::warn(log::kLib, "Could not initialize torvane storage: " + root.error());
  else
    daemon::copy_runner_scripts(*root);

  // 3. The tray; without it the quit path is closing the main window.
  if (Status tray = tray::setup_tray(app); !tray) log::error(log::kLib, "Failed to setup system tray: " + tray.error());

  // 4. The sidecar start-up task; setup neither waits for it nor learns how it ended.
  auto& state = app.state<daemon::DaemonState>();
  app.runtime().spawn([&state] { daemon::start_sidecars_on_launch(daemon::SidecarRoots::of_process(), state); });
  return {};
}

void handle_run_event(shell::App& app, const shell::RunEvent& event) {
  if (event.kind != shell::RunEventKind::ExitRequested) return;
  // Browser Web first, then the daemon, each only if this program started it.
  daemon::stop_sidecars_on_exit(app.state<daemon::DaemonState>());
}

}  // namespace torvane::app
