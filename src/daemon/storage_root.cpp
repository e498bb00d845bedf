/*
 * Resolves the storage folder afresh on each call from the environment and the home folder. The
 * process is aborted when no usable override is set and no home folder is known.
 */
#include "daemon/storage_root.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text.hpp"
#include "platform/home.hpp"

namespace torvane::daemon {

std::filesystem::path storage_root() {
  const char* raw = std::getenv("TORVANE_CODING_AGENT_DIR");
  if (raw && text::is_valid_utf8(raw)) {
    std::string value(text::trim(raw));
    if (!value.empty()) {
      if (value[0] != '~') return std::filesystem::path(value);
      auto home = platform::home_dir();
      if (!home) return std::filesystem::path(value);
      std::string rest = value.substr(1);
      // Without this, "~/data" would give "/data", because joining an absolute path replaces the
      // home folder.
      if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest = rest.substr(1);
      return *home / rest;
    }
  }
  auto home = platform::home_dir();
  if (!home) {
    std::fputs("Unable to determine user home directory\n", stderr);
    std::abort();
  }
  return *home / ".torvane";
}

}  // namespace torvane::daemon
