#include "app/setup.hpp"

#include "base/log.hpp"
#include "base/text.hpp"
#include "shell/plugins.hpp"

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
  // 2. to 4. (store, tray, sidecar start-up task) join here as they land.
  return {};
}

void handle_run_event(shell::App&, const shell::RunEvent& event) {
  if (event.kind != shell::RunEventKind::ExitRequested) return;
  // The sidecars this program started are stopped here once supervision lands.
}

}  // namespace torvane::app
