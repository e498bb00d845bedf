#pragma once
// The four side lists in the storage root: what the user did to sessions and
// projects, kept beside the session files. A missing or unusable file reads
// as empty; a failed write is ignored.
#include <string>
#include <unordered_map>
#include <vector>

namespace torvane::storage {

using SessionTitles = std::unordered_map<std::string, std::string>;
using TextList = std::vector<std::string>;

SessionTitles load_session_titles();
void save_session_titles(const SessionTitles& titles);

TextList load_pinned_sessions();
void save_pinned_sessions(const TextList& ids);

TextList load_removed_projects();
void save_removed_projects(const TextList& names);

TextList load_removed_sessions();
void save_removed_sessions(const TextList& ids);

bool list_contains(const TextList& list, const std::string& text);

}  // namespace torvane::storage
