/*
 * Walks a folder tree for .json and .jsonl files and decides which paths belong to a session id.
 * Both ways of walking go through one recursive helper, so they share its order, depth limit and
 * handling of errors. Matching comes in two strengths: the id anywhere in the path, which
 * find_session_file uses for lookups, and a strict file name pattern that keeps one id from
 * matching inside another.
 */
#include "storage/sessions/session_files.hpp"

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

// Returns false once visit has asked to stop.
bool walk(const fs::path& folder, int depth, const std::function<bool(const fs::path&)>& visit) {
  // Depth 4 is still listed and depth 5 is not; the limit also ends a walk caught in a loop of
  // linked folders.
  if (depth > 4) return true;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return true;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // A listing that breaks off keeps what was already visited, and the walk goes on with the
    // other folders.
    if (ec) break;
    const fs::directory_entry& entry = *it;
    // The listing tells each entry's type; only links (followed here) and
    // entries of file systems that report no type cost a status call.
    std::error_code type_ec;
    bool folder_entry = entry.is_directory(type_ec);
    if (type_ec) continue;
    if (folder_entry) {
      // A stop deep down has to pass through each level, or the parent folders would carry on.
      if (!walk(entry.path(), depth + 1, visit)) return false;
      continue;
    }
    const fs::path& path = entry.path();
    if (!has_extension(path, "jsonl") && !has_extension(path, "json")) continue;
    bool regular = entry.is_regular_file(type_ec);
    if (type_ec || !regular) continue;
    if (!visit(path)) return false;
  }
  return true;
}

}  // namespace

void walk_session_files(const fs::path& folder, const std::function<bool(const fs::path&)>& visit) {
  walk(folder, 0, visit);
}

void collect_session_files(const fs::path& folder, std::vector<fs::path>& paths, int depth) {
  walk(folder, depth, [&](const fs::path& path) {
    paths.push_back(path);
    return true;
  });
}

std::optional<std::string> file_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  if (!text::is_valid_utf8(name)) return std::nullopt;
  auto dot = name.rfind('.');
  // "a.b.json" gives "json" and ".json" gives nothing, while "name." gives an empty extension.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool has_extension(const fs::path& path, std::string_view extension) {
  auto ext = file_extension(path);
  return ext && *ext == extension;
}

bool path_contains_id(const fs::path& path, std::string_view id) {
  if (id.empty()) return false;
  // Most paths are valid UTF-8 and are their own text; no copy is needed.
  const std::string& native = path.native();
  if (text::is_valid_utf8(native)) return native.find(id) != std::string::npos;
  return text::path_text(path).find(id) != std::string::npos;
}

bool file_named_for_session(const fs::path& path, std::string_view id) {
  return name_for_session(text::path_text(path.filename()), id);
}

bool name_for_session(std::string_view name, std::string_view id) {
  if (id.empty() || (!name.ends_with(".json") && !name.ends_with(".jsonl"))) return false;
  std::string_view stem = name.substr(0, name.rfind('.'));
  if (stem == id) return true;
  // With the id "b2", "x_b2.jsonl" matches, but "xb2.jsonl" lacks the underscore and "x_b2.json"
  // has the wrong extension for a prefix.
  return name.ends_with(".jsonl") && stem.size() > id.size() && stem.ends_with(id) &&
         stem[stem.size() - id.size() - 1] == '_';
}

std::optional<fs::path> find_session_file(const std::vector<fs::path>& paths, std::string_view id) {
  // With several matches the order of paths decides.
  for (const auto& p : paths)
    if (has_extension(p, "jsonl") && path_contains_id(p, id)) return p;
  return std::nullopt;
}

}  // namespace torvane::storage
