#include "storage/store_text.hpp"

#include <cstdint>
#include <cstring>

#include "base/text.hpp"

namespace torvane::storage {

bool valid_utf8_text(std::string_view s) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint64_t word;
    if (s.size() - i >= sizeof word) {
      std::memcpy(&word, s.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x80) ++j;
    if (!text::is_valid_utf8(s.substr(i, j - i))) return false;
    i = j;
  }
  return true;
}

std::string trimmed_text(std::string_view text) { return std::string(text::trim(text)); }

std::string path_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

std::string default_project_name() { return "default"; }

std::string read_error_message(std::string_view error) {
  return "Read error: " + std::string(error);
}

std::string session_header_error(std::string_view parse_error) {
  return "Invalid session header: " + std::string(parse_error);
}

std::optional<std::string> last_path_component(std::string_view path) {
  // Walk the components from the end: empty ones (repeated or trailing
  // separators) and "." steps are no names; ".." means there is none.
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t sep = path.rfind('/', end - 1);
    std::size_t begin = sep == std::string_view::npos ? 0 : sep + 1;
    std::string_view part = path.substr(begin, end - begin);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") return std::string(part);
    if (sep == std::string_view::npos) break;
    end = sep;
  }
  return std::nullopt;
}

std::string project_name_of(std::string_view cwd) {
  if (cwd.empty()) return default_project_name();
  return last_path_component(cwd).value_or(default_project_name());
}

}  // namespace torvane::storage
