#pragma once
// The updater set: checks the update endpoint for a newer release, downloads
// it with progress events, verifies its minisign signature and installs it
// over the running program.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/app.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/minisign.hpp"

namespace torvane::shell::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // tried in order
  MinisignPublicKey public_key;
  // Windows installer mode ("passive", "basicUi" or "quiet"); kept, not used
  // on this platform.
  std::string windows_install_mode = "passive";
};

// Reads the configuration's `updater` object: `endpoints` (https, or http on
// a loopback host), `pubkey` (a minisign public key) and `windows`.
Result<UpdaterSettings> parse_updater_settings(const json& settings);

// What the set needs to know about the program it updates.
struct UpdaterHost {
  std::string current_version;
  Target target;
  std::filesystem::path program;  // the file an install replaces
};

std::unique_ptr<PluginSet> make_updater_plugin(UpdaterSettings settings, UpdaterHost host);

}  // namespace torvane::shell::updater
