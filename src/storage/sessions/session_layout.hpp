#pragma once
// Names inside the "sessions" folder: session folders, session files and
// index files.
#include <filesystem>
#include <string>
#include <string_view>

namespace torvane::storage {

// Slashes, backslashes and colons become hyphens; hyphens at either end go.
std::string working_folder_slug(std::string_view cwd);

// "--{slug}--" under the sessions folder.
std::filesystem::path session_folder(const std::filesystem::path& sessions, std::string_view cwd);

// "{timestamp with ':' as '-'}_{id}.jsonl".
std::string session_file_name(std::string_view timestamp, std::string_view id);

// "{id}.json" under the sessions folder.
std::filesystem::path index_file(const std::filesystem::path& sessions, std::string_view id);

}  // namespace torvane::storage
