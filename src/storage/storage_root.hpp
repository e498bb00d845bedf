#pragma once
// Where the store keeps its files, and making sure that folder exists.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::storage {

inline constexpr const char* kStorageDirEnv = "TORVANE_CODING_AGENT_DIR";
inline constexpr const char* kNoHomeMessage = "Unable to determine user home directory";

// The root for a value of TORVANE_CODING_AGENT_DIR (nothing when unset) and
// a home folder (nothing when unknown). Nothing back means the default root
// is needed and no home folder is known.
std::optional<std::filesystem::path> resolve_storage_root(
    const std::optional<std::string>& env_value, const std::optional<std::filesystem::path>& home);

// The storage root, worked out afresh at every call; creates nothing. When the
// default root is needed and no home folder is known, the process ends with
// "Unable to determine user home directory".
std::filesystem::path storage_root_dir();

// The storage root's "sessions" folder.
std::filesystem::path sessions_dir();

// Folders searched, in order, for each daemon runner script: the developer
// checkout's packages/desktop/sidecar (when configured at build time), then
// "packages/desktop/sidecar" and "sidecar" under the current folder.
std::vector<std::filesystem::path> default_runner_source_dirs();

// Names of the daemon runner scripts, in the order they are copied.
const std::vector<std::string>& runner_script_names();

// Makes sure the root and its "sessions" folder exist and refreshes the copies
// of the runner scripts from the first source folder holding each name.
Result<std::filesystem::path> ensure_storage_dir();
Result<std::filesystem::path> ensure_storage_dir(
    const std::vector<std::filesystem::path>& runner_source_dirs);

// Reply of get_storage_info: StorageInfo, members in declared order.
Result<ordered_json> get_storage_info();
Result<ordered_json> get_storage_info(const std::vector<std::filesystem::path>& runner_source_dirs);

}  // namespace torvane::storage
