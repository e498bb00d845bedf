#include "app/setup.hpp"

#include "base/log.hpp"
#include "daemon/launch.hpp"
#include "daemon/state.hpp"
#include "shell/plugins.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/updater.hpp"
#include "storage/storage_root.hpp"
#include "tray/tray.hpp"

namespace torvane::app {

Status setup_app(shell::App& app) {
  // 1. The updater set, from the configuration; an unusable one ends start-up.
  const auto& settings = app.context().config.plugin_settings;
  auto it = settings.find("updater");
  auto updater = shell::updater::parse_updater_settings(it == settings.end() ? json() : json(it->second));
  if (!updater) return err(updater.error());
  auto program = shell::updater::running_program_file();
  if (!program) return err(program.error());
  app.add_plugin(shell::updater::make_updater_plugin(
      std::move(*updater),
      {app.context().package_information.version.to_string(), shell::updater::this_target(), std::move(*program)}));

  // 2. The store; its failures are reported again by each store command.
  if (auto root = storage::ensure_storage_dir(); !root)
    log::warn(log::kLib, "Could not initialize torvane storage: " + root.error());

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
