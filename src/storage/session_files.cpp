/*
 * Finds session files on disk and decides from their names and paths which session they belong to.
 * A walk gathers candidate paths into a vector, and the lookup then picks from it by extension and
 * id. The name tests work on text alone and do not open the files.
 */
#include "storage/session_files.hpp"

#include "base/text.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

// Appends to paths without clearing it. Because links are followed, a link back to a parent folder
// would recurse without end but for the depth limit.
void collect_session_files(const fs::path& folder, std::vector<fs::path>& paths, int depth) {
  if (depth > 4) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    fs::path path = it->path();
    std::error_code type_ec;
    auto st = fs::status(path, type_ec);  // links are followed
    if (type_ec) continue;
    if (fs::is_directory(st)) {
      collect_session_files(path, paths, depth + 1);
    } else if (fs::is_regular_file(st) && (has_extension(path, "jsonl") || has_extension(path, "json"))) {
      paths.push_back(std::move(path));
    }
  }
}

// Returns the text after the last dot: "a.b.json" gives "json", while ".json" and "json" have no
// extension.
std::optional<std::string> file_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  if (!text::is_valid_utf8(name)) return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool has_extension(const fs::path& path, std::string_view extension) {
  auto ext = file_extension(path);
  return ext && *ext == extension;
}

bool path_contains_id(const fs::path& path, std::string_view id) {
  return !id.empty() && path_text(path).find(id) != std::string::npos;
}

// For "ab" this accepts "ab.json", "ab.jsonl" and "17_ab.jsonl"; the underscore keeps
// "17_cab.jsonl" out.
bool file_named_for_session(const fs::path& path, std::string_view id) {
  if (id.empty()) return false;
  std::string name = path_text(path.filename());
  std::string id_text(id);
  if (name == id_text + ".json" || name == id_text + ".jsonl") return true;
  return text::ends_with(name, "_" + id_text + ".jsonl");
}

// The first match in the order of paths wins, and the id may also match in a folder's name.
std::optional<fs::path> find_session_file(const std::vector<fs::path>& paths, std::string_view id) {
  for (const auto& p : paths)
    if (has_extension(p, "jsonl") && path_contains_id(p, id)) return p;
  return std::nullopt;
}

}  // namespace torvane::storage
