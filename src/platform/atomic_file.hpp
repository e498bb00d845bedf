#pragma once
// Replacing a file so that a crash or a concurrent reader sees the old content
// or the new one, never a torn mix: the bytes go to a temporary file in the
// same folder, which is flushed to disk and then renamed over the target; the
// folder is flushed after the rename so that the new name survives a crash.
//
//   if (auto failure = platform::replace_file_atomically(root / "cloud-session.json", text))
//     return err("Failed to write ...: " + failure->text);  // see failure->step
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::platform {

enum class TempName {
  // "<target>.<random UUID>.tmp", created exclusively: every write has its own.
  Unique,
  // "<target>.tmp", created or truncated. Writers of the same target (threads
  // or processes) take turns on it through a lock on the temporary file, so
  // two of them never write into it at the same moment.
  Shared,
};

struct ReplaceOptions {
  // The permission bits of the new file, set exactly (the umask does not
  // narrow or widen them).
  std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  TempName temp_name = TempName::Unique;
};

struct ReplaceFailure {
  enum class Step {
    Write,  // creating, writing or flushing the temporary file
    Store,  // renaming it over the target, or flushing the folder
  };
  Step step;
  std::string text;  // the system's error text
};

// The temporary file's path for a target under the given naming (a fresh UUID
// for TempName::Unique at every call).
std::filesystem::path temp_path_for(const std::filesystem::path& target, TempName temp_name);

// Writes bytes to target as described above. A symbolic link at the temporary
// path is refused (not followed); one at the target is replaced, not followed.
// A temporary file left by a failure is not deleted. Nothing on success.
std::optional<ReplaceFailure> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      const ReplaceOptions& options = {});

}  // namespace torvane::platform
