#pragma once
// Where the daemon's files (daemon.json, daemon.log, web.log) live.
// Stand-in until the store's storage_root_dir() is available.
#include <filesystem>

namespace torvane::daemon {

// TORVANE_CODING_AGENT_DIR (trimmed, leading "~" for the home folder) when set
// and not empty, else ".torvane" in the home folder.
std::filesystem::path storage_root();

}  // namespace torvane::daemon
