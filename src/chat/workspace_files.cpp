#include "chat/workspace_files.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "platform/file_read.hpp"

namespace torvane::chat {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kChunkBytes = 4096;

// Whether the bytes are UTF-8 text; when they were cut short of the file's
// end, a last character that the cut broke is dropped.
bool keep_valid_text(std::string& bytes, bool cut) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto c = text::utf8_char_at(bytes, i);
    if (!c.valid) {
      if (!cut || i + c.length != bytes.size() || c.length >= 4) return false;
      bytes.resize(i);
      return true;
    }
    i += c.length;
  }
  return true;
}

// Where line max_lines ends (after its line feed) among the bytes from
// `from` on, counting on from `lines`; npos when it does not end there.
std::size_t end_of_last_line(const std::string& bytes, std::size_t from, std::size_t& lines, std::size_t max_lines) {
  for (std::size_t i = from; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && ++lines == max_lines) return i + 1;
  return std::string::npos;
}

std::optional<std::string> read_start(const platform::FileHandle& file, const TextLimits& limits) {
  std::string bytes;
  std::size_t lines = 0;
  bool cut = true;  // short of the file's end, maybe inside a character
  while (bytes.size() < limits.max_bytes) {
    const std::size_t before = bytes.size();
    const std::size_t want = std::min(kChunkBytes, limits.max_bytes - before);
    if (!platform::read_at_most(file, want, bytes)) return std::nullopt;
    if (auto end = end_of_last_line(bytes, before, lines, limits.max_lines); end != std::string::npos) {
      bytes.resize(end);
      cut = false;
      break;
    }
    if (bytes.size() - before < want) {
      cut = false;
      break;
    }
  }
  if (!keep_valid_text(bytes, cut)) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> read_folder_file_start(const fs::path& folder, const fs::path& relative,
                                                  const TextLimits& limits) {
  auto file = platform::open_regular_file_inside(folder, relative);
  if (!file || !*file) return std::nullopt;
  return read_start(**file, limits);
}

std::optional<std::string> read_file_start(const fs::path& path, const TextLimits& limits) {
  auto file = platform::open_regular_file(path);
  if (!file) return std::nullopt;
  return read_start(*file, limits);
}

}  // namespace torvane::chat
