/*
 * Shows an item in the file manager in two stages. The path, or the home folder in its place,
 * first goes as a file URI to the session bus through gdbus. If that call fails, xdg-open is
 * started on the parent folder, and only this second stage can yield an error.
 */
#include "platform/reveal.hpp"

#include <cctype>
#include <filesystem>

#include "base/path_text.hpp"
#include "base/process.hpp"
#include "platform/home.hpp"
#include "platform/start_detached.hpp"

namespace torvane::platform {
namespace fs = std::filesystem;
namespace {

bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  // status follows links, so a link whose target is gone counts as missing.
  auto st = fs::status(path, ec);
  return !ec && fs::exists(st);
}

std::string percent_encoded_file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  // Unsigned bytes keep the table index within 0 to 15: 0xC3 gives 12 and 3, written "%C3".
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

// Asks the desktop's file manager to show the item selected.
bool show_in_file_manager(const std::string& target) {
  if (target.empty()) return false;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(target), ec);
  auto run = process::run_collect(
      "gdbus", {"call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1", "--object-path",
                "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                "['" + percent_encoded_file_uri(absolute.string()) + "']", ""});
  return run && run->status.success();
}

}  // namespace

Status reveal_in_file_manager(const std::string& path) {
  std::string target = path;
  if (!metadata_readable(fs::path(path))) {
    auto home = home_dir();
    target = home ? home->string() : std::string();
  }
  if (show_in_file_manager(target)) return {};
  // Without a file manager service, open the folder that holds the item.
  std::error_code ec;
  // Trailing separators go first, since the parent of "/a/b/" would be "/a/b" and not "/a".
  const fs::path holder =
      fs::absolute(text::without_trailing_separators(target.empty() ? "." : target), ec).parent_path();
  return start_detached("xdg-open", {holder.string()});
}

}  // namespace torvane::platform
