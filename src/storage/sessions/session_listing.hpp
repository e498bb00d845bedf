#pragma once
// Summaries of sessions and the order of the session listing.
#include <filesystem>
#include <optional>

#include "base/json.hpp"

namespace torvane::storage {

// A SessionSummary (without "pinned") of one session file; nothing when the
// file cannot be opened or its first line is not a session header.
std::optional<json> summarize_session_file(const std::filesystem::path& path);

// Whether a goes before b: pinned first, then the latest updatedAt first.
bool compare_sessions(const json& a, const json& b);

}  // namespace torvane::storage
