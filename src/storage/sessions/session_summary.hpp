#pragma once
// What the listing takes from one session file, worked out from the file's
// bytes as they are read: its header and first user line are read, the other
// lines are only checked and counted, no JSON value is built for them, and
// nothing of the file is kept but the line that a piece broke off.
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

// Takes a session file's bytes piece by piece, in file order.
class SessionSummarizer {
 public:
  // The next piece; false once the rest cannot change the outcome (the first
  // line is not a session header), so reading may stop.
  bool feed(std::string_view piece);

  // The summary once the pieces have ended; nothing when the first line is
  // not a session header. After a read error the line it broke off is left
  // out.
  std::optional<SessionFileSummary> finish(bool read_failed);

  // The first line's "id" when that line is a JSON object with a string "id",
  // session header or not; known once the first line has been fed.
  const std::optional<std::string>& header_id() const { return header_id_; }

 private:
  // A line that is not valid UTF-8 is passed over (and is no header).
  void take_line(std::string_view line, bool known_valid);
  void take_header(std::string_view line);
  void take_body_line(std::string_view line);

  enum class State { Header, Body, NotSession };
  State state_ = State::Header;
  std::string carry_;  // the start of a line that the previous piece broke off
  bool piece_valid_ = false;
  std::optional<std::string> header_id_;
  std::string last_stamp_;  // the raw text of the last string "timestamp" of a later line
  SessionFileSummary summary_;
  std::optional<std::string> title_;
};

// A SessionSummary (without "pinned"); members in the byte order of their keys.
json summary_json(const SessionFileSummary& summary, std::string_view project, std::string file_path);

// The first line of a text; nothing for the empty text.
std::optional<std::string> first_line(const std::string& s);

}  // namespace torvane::storage
