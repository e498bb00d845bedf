#pragma once
// The per-install random secret behind the install key, kept in
// device-install.json in the storage root as {"version":1,"secret":"<64 hex>"}.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::device_identity {

inline constexpr const char* kInstallFileName = "device-install.json";

// The stored secret (trimmed, lower-cased) when the file's text is a usable
// install file; nothing otherwise.
std::optional<std::string> usable_install_secret(std::string_view file_text);

// The stored secret, or a new one from the system's random source written
// to the file when the file is missing or unusable. Errors: "Failed to store
// the device identity: {}" (the new secret is then not handed out).
Result<std::string> load_or_create_install_secret(const std::filesystem::path& root);

}  // namespace torvane::device_identity
