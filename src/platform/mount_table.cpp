/*
 * Finds the type of the file system mounted at a path, from a table of one mount per line. Lines
 * are split while still escaped, so a blank inside a path cannot break a field in two.
 */
#include "platform/mount_table.hpp"

#include <sstream>
#include <string_view>
#include <vector>

#include "platform/file_read.hpp"

namespace torvane::platform {

namespace {

// The table writes a blank, tab, line feed and backslash inside a path or a
// type as "\" and three octal digits.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        // For example, "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    auto end = line.find(' ');
    fields.push_back(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  return fields;
}

}  // namespace

std::optional<std::string> mount_type_at(const std::filesystem::path& mount_point, const std::filesystem::path& table) {
  auto text = read_file_if_exists(table);
  if (!text || !*text) return std::nullopt;
  std::optional<std::string> type;
  std::istringstream lines(**text);
  for (std::string line; std::getline(lines, line);) {
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    auto fields = fields_of(line);
    // The paths are compared as text, so a trailing slash on mount_point prevents a match.
    if (fields.size() < 7 || unescape(fields[4]) != mount_point.native()) continue;
    // The number of optional fields varies, so the type is located by the "-" before it, searched
    // for just past the options.
    for (std::size_t i = 6; i + 1 < fields.size(); ++i) {
      if (fields[i] != "-") continue;
      type = unescape(fields[i + 1]);
      break;
    }
  }
  // A later line for the same mount point has replaced the type of an earlier one, so the last
  // match counts.
  return type;
}

}  // namespace torvane::platform
