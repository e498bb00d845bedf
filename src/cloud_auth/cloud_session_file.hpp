#pragma once
// The cloud refresh token kept across restarts: cloud-session.json in the
// storage root, holding {"refreshToken": "..."} and nothing else.
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::cloud_auth {

inline constexpr const char* kCloudSessionFileName = "cloud-session.json";

// The stored token, trimmed; nothing when there is no file or the token is
// blank. Errors: "Failed to read the cloud session: {}", "Invalid cloud
// session file: {}". Changes nothing.
Result<std::optional<std::string>> load_cloud_session(const std::filesystem::path& root);

// Stores the token trimmed, or deletes the file when there is none or it is
// blank. Errors: "Failed to clear the cloud session: {}", "Failed to write the
// cloud session: {}", "Failed to store the cloud session: {}". A failure
// leaves the stored token as it was.
Status save_cloud_session(const std::filesystem::path& root, const std::optional<std::string>& refresh_token);

// The commands. The load takes the storage root as it is and never creates
// it; the save makes sure it exists. The load answers the token or null.
Result<ordered_json> desktop_cloud_session_load();
Status desktop_cloud_session_save(std::optional<std::string> refresh_token);

}  // namespace torvane::cloud_auth
