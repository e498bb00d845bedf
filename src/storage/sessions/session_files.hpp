#pragma once
// Finding session files and index files in the "sessions" folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::storage {

// Appends the files with the extension "jsonl" or "json" in folder and its
// sub-folders down to depth 4 (the sessions folder is depth 0), depth first in
// listing order. Folders that cannot be listed are passed over.
void collect_session_files(const std::filesystem::path& folder,
                           std::vector<std::filesystem::path>& paths, int depth = 0);

// The same files in the same order, handed to visit one at a time; the walk
// stops as soon as visit returns false. Lookups stop at their first match.
void walk_session_files(const std::filesystem::path& folder,
                        const std::function<bool(const std::filesystem::path&)>& visit);

// The text after the last full stop of the file name; nothing when the name
// has no full stop, only a leading one, or is not valid UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& path);
bool has_extension(const std::filesystem::path& path, std::string_view extension);

// Whether the path's text holds the id anywhere. An empty id is held by no
// path, so it never selects a file.
bool path_contains_id(const std::filesystem::path& path, std::string_view id);

// Whether the file is named as the store names a session's files: "{id}.json"
// or "{id}.jsonl", or "{anything}_{id}.jsonl". Used wherever a file is
// changed or deleted, so that a short id cannot reach other sessions' files.
bool file_named_for_session(const std::filesystem::path& path, std::string_view id);
// The same for a file name given as text.
bool name_for_session(std::string_view name, std::string_view id);

// The first path that contains the id and whose extension is "jsonl".
std::optional<std::filesystem::path> find_session_file(
    const std::vector<std::filesystem::path>& paths, std::string_view id);

}  // namespace torvane::storage
