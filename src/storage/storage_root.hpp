#pragma once
// Where the store keeps its files, and making sure that folder exists.
#include <filesystem>
#include <optional>
#include <string>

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

// Makes sure the root and its "sessions" folder exist, and copies the runner
// scripts into it (copy_runner_scripts). Every command that needs the root
// comes through here, so a root is never left without its scripts.
Result<std::filesystem::path> ensure_storage_dir();

// Reply of get_storage_info: StorageInfo, members in declared order. The root
// is ensured first.
Result<ordered_json> get_storage_info();

}  // namespace torvane::storage
