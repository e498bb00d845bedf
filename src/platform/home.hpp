#pragma once
#include <filesystem>
#include <optional>

namespace torvane::platform {

// The user's home folder: HOME when set and not empty, else the password
// database entry of the current user.
std::optional<std::filesystem::path> home_dir();

}  // namespace torvane::platform
