/*
 * Works out the storage root from an environment value or the home folder, creates it on demand
 * and reports the paths inside it. The root is resolved again on each call and not cached, so a
 * changed environment value takes effect at the next one. Only the ensure step creates folders;
 * the plain path functions leave the disk alone.
 */
#include "storage/storage_root.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/environment.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/home.hpp"
#include "storage/file_text.hpp"
#include "storage/runner_scripts.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

// Nothing can be stored without a root, so the program stops here.
[[noreturn]] void fatal_no_home() {
  std::fprintf(stderr, "%s\n", kNoHomeMessage);
  std::abort();
}

}  // namespace

// A value that is unset, blank or not valid UTF-8 falls through to the default under home. A
// leading "~" is replaced by home, so "~/work" with home /home/u gives /home/u/work; with no home
// known the text is used as it stands, "~" included.
std::optional<fs::path> resolve_storage_root(const std::optional<std::string>& env_value,
                                             const std::optional<fs::path>& home) {
  if (env_value && text::is_valid_utf8(*env_value)) {
    std::string_view t = text::trim(*env_value);
    if (!t.empty()) {
      if (t.front() != '~' || !home) return fs::path(std::string(t));
      std::string_view rest = t.substr(1);
      // The separator must go: joining a path with one that starts with "/" would drop the home
      // part.
      if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
      return *home / std::string(rest);
    }
  }
  if (!home) return std::nullopt;
  return *home / ".torvane";
}

fs::path storage_root_dir() {
  auto root = resolve_storage_root(env_text(kStorageDirEnv), platform::home_dir());
  if (!root) fatal_no_home();
  return *root;
}

fs::path sessions_dir() { return storage_root_dir() / "sessions"; }

Result<fs::path> ensure_storage_dir() {
  fs::path root = storage_root_dir();
  std::error_code ec;
  // Permissions are set only on a root created here; one that already exists keeps its own.
  if (!metadata_readable(root)) {
    fs::create_directories(root, ec);
    if (ec) return err("Failed to create storage dir: " + ec.message());
    // The root holds account secrets: only its owner may enter it.
    fs::permissions(root, fs::perms::owner_all, ec);
  }
  fs::path sessions = root / "sessions";
  // Looked at apart from the root, so a missing sessions folder is made again inside an existing
  // root.
  if (!metadata_readable(sessions)) fs::create_directories(sessions, ec);
  // Whichever command creates the root, it holds the runner scripts too.
  copy_runner_scripts(root);
  return root;
}

Result<ordered_json> get_storage_info() {
  auto ensured = ensure_storage_dir();
  if (!ensured) return err(ensured.error());
  fs::path root = storage_root_dir();
  ordered_json info;
  info["storage_dir"] = text::path_text(*ensured);
  info["daemon_file"] = text::path_text(root / "daemon.json");
  info["credentials_file"] = text::path_text(root / "credentials.json");
  info["sessions_dir"] = text::path_text(root / "sessions");
  info["events_file"] = text::path_text(root / "events.jsonl");
  info["findings_file"] = text::path_text(root / "findings.json");
  info["config_file"] = text::path_text(root / "config.json");
  info["is_sandbox_isolated"] = false;
  return info;
}

}  // namespace torvane::storage
