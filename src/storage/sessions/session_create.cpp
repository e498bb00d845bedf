// create_shared_session: a new session file with its header line, and the
// index file that holds its summary.
#include "base/crypto.hpp"
#include "base/path_text.hpp"
#include "base/time.hpp"
#include "platform/home.hpp"
#include "platform/new_file.hpp"
#include "storage/file_text.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_layout.hpp"
#include "storage/storage_root.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

// The process's current folder, else the home folder, else empty text; an empty text still leads
// to a folder name, since its slug is empty and session_folder then gives "----".
std::string default_working_folder() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  if (!ec) return text::path_text(current);
  if (auto home = platform::home_dir()) return text::path_text(*home);
  return "";
}

// Errors are dropped here: when the folder could not be made, creating the session file inside it
// is the step that reports the failure.
void create_folder_if_missing(const fs::path& folder) {
  std::error_code ec;
  if (!metadata_readable(folder)) fs::create_directories(folder, ec);
}

}  // namespace

Result<json> create_shared_session(const std::optional<std::string>& title,
                                   const std::optional<std::string>& cwd,
                                   const std::optional<std::string>& engine) {
  fs::path sessions = sessions_dir();
  create_folder_if_missing(sessions);

  // Only an absent cwd falls back to the default; an empty one is taken as given.
  std::string working_folder = cwd ? *cwd : default_working_folder();
  std::string id = crypto::uuid_v4();
  // Read once, so that the file name, the header, createdAt and updatedAt carry the same moment.
  std::string timestamp = timeutil::now_rfc3339_millis();
  std::string project = project_name_of(working_folder);

  fs::path folder = session_folder(sessions, working_folder);
  create_folder_if_missing(folder);
  fs::path file = folder / session_file_name(timestamp, id);

  // Written compact with a newline at its end, the header takes exactly one line, and whatever is
  // appended later starts on a line of its own.
  json header = {{"cwd", working_folder},
                 {"id", id},
                 {"timestamp", timestamp},
                 {"type", "session"},
                 {"version", 3}};
  if (auto written = platform::create_new_file(file, to_compact(header) + "\n"); !written)
    return err("Failed to create session file: " + written.error());

  // Without a title, a project named "app" gives "app session"; a given title is kept even when it
  // is empty.
  json summary = {{"createdAt", timestamp},
                  {"cwd", working_folder},
                  {"engine", engine ? *engine : "pi"},
                  {"filePath", text::path_text(file)},
                  {"id", id},
                  {"messageCount", 0},
                  {"project", project},
                  {"title", title ? *title : project + " session"},
                  {"updatedAt", timestamp}};
  // The session stands on its file alone; a missing index only loses the
  // engine and title given here.
  (void)replace_text_file(index_file(sessions, id), to_pretty(summary));
  return summary;
}

}  // namespace torvane::storage
