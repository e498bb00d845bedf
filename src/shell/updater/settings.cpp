/*
 * Turns the `updater` configuration into UpdaterSettings and stops at the first member that breaks
 * a rule, so a successful result has at least one acceptable endpoint and a parsed key.
 */
#include "shell/updater/updater.hpp"

namespace torvane::shell::updater {

Result<UpdaterSettings> parse_updater_settings(const json& s) {
  if (!s.is_object()) return err("updater configuration is missing");
  UpdaterSettings settings;
  auto endpoints = s.find("endpoints");
  if (endpoints == s.end() || !endpoints->is_array() || endpoints->empty())
    return err("updater configuration has no endpoints");
  for (const auto& e : *endpoints) {
    if (!e.is_string() || !is_acceptable_update_url(e.get<std::string>()))
      return err("updater endpoints must be HTTPS addresses");
    // Stored with its placeholders still in it; check expands them each time it runs.
    settings.endpoints.push_back(e.get<std::string>());
  }
  auto pubkey = s.find("pubkey");
  if (pubkey == s.end() || !pubkey->is_string() || pubkey->get<std::string>().empty())
    return err("updater configuration has no public key");
  auto key = parse_public_key(pubkey->get<std::string>());
  if (!key) return err("updater configuration: " + key.error());
  settings.public_key = *key;
  // A `windows` that is absent or not an object is ignored and the mode stays "passive"; an
  // installMode that is present must be one of the three.
  if (auto windows = s.find("windows"); windows != s.end() && windows->is_object()) {
    auto mode = windows->find("installMode");
    if (mode != windows->end()) {
      if (!mode->is_string() || (*mode != "passive" && *mode != "basicUi" && *mode != "quiet"))
        return err("updater configuration: installMode must be passive, basicUi or quiet");
      settings.windows_install_mode = mode->get<std::string>();
    }
  }
  return settings;
}

}  // namespace torvane::shell::updater
