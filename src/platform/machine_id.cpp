/*
 * Goes through candidate files in order until one yields an identifier.
 */
#include "platform/machine_id.hpp"

#include "base/text.hpp"
#include "platform/file_read.hpp"

namespace torvane::platform {

const std::vector<std::filesystem::path>& machine_id_files() {
  static const std::vector<std::filesystem::path> files{"/etc/machine-id", "/var/lib/dbus/machine-id"};
  return files;
}

std::optional<std::string> read_machine_id(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    auto content = read_file_if_exists(file);
    // A file that fails to read is passed over like a missing one, so trouble with the first does
    // not hide the second.
    if (!content || !*content) continue;
    std::string decoded = text::utf8_lossy(**content);
    auto id = text::trim(decoded);
    if (!id.empty()) return std::string(id);
  }
  return std::nullopt;
}

}  // namespace torvane::platform
