#pragma once
// The daemon runner scripts that the storage root holds: their names, in the
// order the daemon's lookup and the copy into the root both try them, and
// that copy.
#include <array>
#include <filesystem>
#include <vector>

namespace torvane::storage {

inline constexpr std::array<const char*, 2> kRunnerScriptNames{"daemon-runner.bundle.mjs", "daemon-runner.mjs"};

// The folders the runner scripts are copied from: the build-time developer
// checkout's packages/desktop/sidecar (when configured), then
// packages/desktop/sidecar and sidecar under the current folder.
std::vector<std::filesystem::path> default_runner_source_dirs();

// Copies each runner script into the root from the first source folder that
// has an entry of that name. Failures are ignored: the lookup finds the
// scripts elsewhere too.
void copy_runner_scripts_from(const std::filesystem::path& root, const std::vector<std::filesystem::path>& source_dirs);

// The same from the default source folders.
void copy_runner_scripts(const std::filesystem::path& root);

}  // namespace torvane::storage
