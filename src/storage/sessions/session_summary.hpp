#pragma once
// What the listing takes from one session file, worked out from the file's
// bytes: its header and first user line are read, the other lines are only
// checked and counted, and no JSON value is built for them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace torvane::storage {

struct SessionFileSummary {
  std::string id;
  std::string title;
  std::string created_at;
  std::string updated_at;
  std::string cwd;
  std::uint64_t message_count = 0;
  // No user message gave a title; it was made from the project and the id.
  bool fallback_title = false;
};

// The summary of a session file's content; nothing when its first line is not
// a session header. bytes is the whole file, or as much of it as could be read.
std::optional<SessionFileSummary> summarize_session_bytes(std::string_view bytes);

// A SessionSummary (without "pinned"); members in the byte order of their keys.
json summary_json(const SessionFileSummary& summary, std::string_view project, std::string file_path);

// The first line of a text; nothing for the empty text.
std::optional<std::string> first_line(const std::string& s);

}  // namespace torvane::storage
