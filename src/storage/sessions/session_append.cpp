// append_session_message: one message line at the end of a session file.
#include <map>
#include <memory>
#include <mutex>

#include "base/crypto.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "platform/append_file.hpp"
#include "storage/file_text.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage/storage_root.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

// One mutex per session file for the whole process: the page's commands and
// the chat task append from different threads. Keyed by the file's canonical
// path so that two spellings of one file share a mutex.
std::mutex& append_mutex_for(const fs::path& file) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::error_code ec;
  fs::path key = fs::canonical(file, ec);
  if (ec) key = fs::absolute(file, ec).lexically_normal();
  std::lock_guard lock(table_mutex);
  auto& slot = table[key.native()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

json message_content(const std::string& content, const std::optional<std::string>& thinking) {
  json parts = json::array();
  if (thinking && !text::trim(*thinking).empty())
    parts.push_back({{"thinking", *thinking}, {"type", "thinking"}});
  parts.push_back({{"text", content}, {"type", "text"}});
  return parts;
}

}  // namespace

Result<json> append_session_message(const std::string& session_id, const std::string& role,
                                    const std::string& content,
                                    const std::optional<std::string>& thinking) {
  fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return err("Sessions directory does not exist");

  // Only a file named for this session is written to, so that a short or
  // partial id can never add lines to another session's file. The walk ends
  // at the first one.
  std::optional<fs::path> file;
  walk_session_files(sessions, [&](const fs::path& p) {
    if (!has_extension(p, "jsonl") || !file_named_for_session(p, session_id)) return true;
    file = p;
    return false;
  });
  if (!file) return err("Session file for " + session_id + " not found");

  auto out = platform::AppendFile::open_existing(*file);
  if (!out) return err("Failed to open file for appending: " + out.error());

  // The time is taken under the lock, so lines stand in the file in the
  // order of their timestamps.
  std::lock_guard lock(append_mutex_for(*file));
  json entry = {{"id", crypto::uuid_v4().substr(0, 8)},
                {"message", {{"content", message_content(content, thinking)}, {"role", role}}},
                {"timestamp", timeutil::now_rfc3339_millis()},
                {"type", "message"}};
  if (auto written = out->append(to_compact(entry) + "\n"); !written)
    return err("Failed to write message: " + written.error());
  return entry;
}

}  // namespace torvane::storage
