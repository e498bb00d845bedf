#include "storage/sessions/session_summary.hpp"

#include <cstring>

#include "base/text.hpp"
#include "storage/json_scan.hpp"
#include "storage/store_text.hpp"

namespace torvane::storage {

namespace {

constexpr std::size_t kTitleChars = 60;

// The first line of a message's content when the message is the user's.
// The line was checked whole, so its parts are valid JSON.
std::optional<std::string> user_title_line(std::string_view message) {
  static constexpr std::string_view kMessageKeys[] = {"role", "content"};
  std::optional<std::string_view> found[2];
  if (!scan_json(message, kMessageKeys, found) || !found[0] || !found[1]) return std::nullopt;
  if (json_string_value(*found[0]) != "user") return std::nullopt;
  std::string_view content = *found[1];
  if (content.front() == '"') return first_line(*json_string_value(content));
  std::optional<std::string> line;
  if (content.front() == '[') {
    // The first part of type "text" whose text is a string.
    static constexpr std::string_view kPartKeys[] = {"type", "text"};
    for_each_json_element(content, [&](std::string_view part) {
      std::optional<std::string_view> members[2];
      if (!scan_json(part, kPartKeys, members) || !members[0] || !members[1]) return true;
      if (json_string_value(*members[0]) != "text") return true;
      auto text = json_string_value(*members[1]);
      if (!text) return true;
      line = first_line(*text);
      return false;
    });
  }
  return line;
}

// Whether a raw JSON value is the string text.
bool is_string(std::string_view raw, std::string_view text) {
  if (raw.size() == text.size() + 2 && raw.front() == '"' && raw.substr(1, text.size()) == text) return true;
  return raw.find('\\') != std::string_view::npos && json_string_value(raw) == text;
}

// The first n code points of valid UTF-8 text, and whether it had more.
std::string first_chars(const std::string& s, std::size_t n, bool& cut) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == n) {
      cut = true;
      return s.substr(0, i);
    }
    ++count;
  }
  cut = false;
  return s;
}

// The first 8 bytes of the id, cut back to a character boundary.
std::string short_id(const std::string& id) { return std::string(text::utf8_prefix(id, 8)); }

std::string session_title(const std::optional<std::string>& found, const std::string& id, const std::string& cwd,
                          const std::string& project) {
  if (found && !found->empty()) {
    bool cut;
    std::string head = first_chars(*found, kTitleChars, cut);
    return cut ? head + "..." : head;
  }
  if (!cwd.empty()) return project + " (" + short_id(id) + ")";
  return "Session " + short_id(id);
}

}  // namespace

std::optional<std::string> first_line(const std::string& s) {
  if (s.empty()) return std::nullopt;
  std::string line = s.substr(0, s.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool SessionSummarizer::feed(std::string_view piece) {
  // A piece of valid UTF-8 holds lines of valid UTF-8: one check of the
  // piece spares one per line, but for the line it shares with the pieces
  // before or after.
  piece_valid_ = text::is_valid_utf8(piece);
  // A line ends at a line feed, which takes a carriage return just before it
  // along; the last line may lack the line feed.
  while (state_ != State::NotSession) {
    const void* nl = std::memchr(piece.data(), '\n', piece.size());
    if (!nl) {
      carry_.append(piece);
      break;
    }
    std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - piece.data());
    std::string_view line = piece.substr(0, n);
    piece.remove_prefix(n + 1);
    bool whole_in_piece = carry_.empty();
    if (!whole_in_piece) {
      carry_.append(line);
      line = carry_;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take_line(line, whole_in_piece && piece_valid_);
    carry_.clear();
  }
  return state_ != State::NotSession;
}

std::optional<SessionFileSummary> SessionSummarizer::finish(bool read_failed) {
  if (!read_failed && !carry_.empty()) take_line(carry_, false);
  // A line longer than any other is not kept for nothing.
  std::string().swap(carry_);
  if (state_ != State::Body) return std::nullopt;
  if (!last_stamp_.empty()) summary_.updated_at = *json_string_value(last_stamp_);
  summary_.fallback_title = !title_ || title_->empty();
  summary_.title = session_title(title_, summary_.id, summary_.cwd, project_name_of(summary_.cwd));
  return std::move(summary_);
}

void SessionSummarizer::take_line(std::string_view line, bool known_valid) {
  if (!known_valid && !text::is_valid_utf8(line)) {
    if (state_ == State::Header) state_ = State::NotSession;
    return;
  }
  if (state_ == State::Header)
    take_header(line);
  else if (state_ == State::Body)
    take_body_line(line);
}

void SessionSummarizer::take_header(std::string_view line) {
  state_ = State::NotSession;
  static constexpr std::string_view kHeaderKeys[] = {"type", "id", "timestamp", "cwd"};
  std::optional<std::string_view> header[4];
  if (!scan_json(line, kHeaderKeys, header)) return;
  if (header[1]) header_id_ = json_string_value(*header[1]);
  if (!header[0] || json_string_value(*header[0]) != "session" || !header_id_) return;
  state_ = State::Body;
  summary_.id = *header_id_;
  if (header[2]) summary_.created_at = json_string_value(*header[2]).value_or("");
  if (header[3]) summary_.cwd = json_string_value(*header[3]).value_or("");
  summary_.updated_at = summary_.created_at;
}

void SessionSummarizer::take_body_line(std::string_view line) {
  std::string_view trimmed = text::trim(line);
  // Only three members of each line matter, so lines are checked as JSON
  // without being built into values.
  static constexpr std::string_view kKeys[] = {"timestamp", "type", "message"};
  std::optional<std::string_view> found[3];
  if (trimmed.empty() || !scan_json(trimmed, kKeys, found)) return;
  // Most values need no decoding: their raw text is compared, and the last
  // timestamp is decoded once the file has ended.
  if (found[0] && found[0]->front() == '"') last_stamp_.assign(*found[0]);
  if (!found[1] || !is_string(*found[1], "message")) return;
  ++summary_.message_count;
  if (!title_ && found[2]) {
    if (auto first = user_title_line(*found[2])) title_ = std::string(text::trim(*first));
  }
}

json summary_json(const SessionFileSummary& s, std::string_view project, std::string file_path) {
  // Built member by member in key order: the listing makes one per session.
  json out(json::value_t::object);
  auto& members = out.get_ref<json::object_t&>();
  auto at = members.end();
  at = members.emplace_hint(at, "createdAt", s.created_at);
  at = members.emplace_hint(std::next(at), "cwd", s.cwd);
  at = members.emplace_hint(std::next(at), "engine", "pi");
  at = members.emplace_hint(std::next(at), "filePath", std::move(file_path));
  at = members.emplace_hint(std::next(at), "id", s.id);
  at = members.emplace_hint(std::next(at), "messageCount", s.message_count);
  at = members.emplace_hint(std::next(at), "project", std::string(project));
  at = members.emplace_hint(std::next(at), "title", s.title);
  members.emplace_hint(std::next(at), "updatedAt", s.updated_at);
  return out;
}

}  // namespace torvane::storage
