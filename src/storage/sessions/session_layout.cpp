/*
 * Turns a working folder, a timestamp and an id into the names a session is stored under, by text
 * work alone: nothing here touches the disk.
 */
#include "storage/sessions/session_layout.hpp"

#include <algorithm>

namespace torvane::storage {

std::string working_folder_slug(std::string_view cwd) {
  std::string slug(cwd);
  std::replace_if(
      slug.begin(), slug.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '-');
  // "/home/me/app" is "-home-me-app" by now and leaves as "home-me-app"; "/" leaves nothing.
  auto first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "";
  auto last = slug.find_last_not_of('-');
  return slug.substr(first, last - first + 1);
}

std::filesystem::path session_folder(const std::filesystem::path& sessions, std::string_view cwd) {
  return sessions / ("--" + working_folder_slug(cwd) + "--");
}

std::string session_file_name(std::string_view timestamp, std::string_view id) {
  std::string stamp(timestamp);
  // Windows does not allow colons in file names: "10:20:30" becomes "10-20-30".
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  return stamp + "_" + std::string(id) + ".jsonl";
}

std::filesystem::path index_file(const std::filesystem::path& sessions, std::string_view id) {
  return sessions / (std::string(id) + ".json");
}

}  // namespace torvane::storage
