#pragma once
// The four side lists in the storage root: what the user did to sessions and
// projects, kept beside the session files. A missing or unusable file reads
// as empty. A save replaces its file whole (see replace_text_file) and reports
// a failed write as "Failed to write {file name}: {system text}".
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"

namespace torvane::storage {

using SessionTitles = std::unordered_map<std::string, std::string>;
using TextList = std::vector<std::string>;

SessionTitles load_session_titles();
Status save_session_titles(const SessionTitles& titles);

TextList load_pinned_sessions();
Status save_pinned_sessions(const TextList& ids);

TextList load_removed_projects();
Status save_removed_projects(const TextList& names);

TextList load_removed_sessions();
Status save_removed_sessions(const TextList& ids);

bool list_contains(const TextList& list, const std::string& text);

// A list asked many times whether it holds a text: hashed once instead of
// searched each time. The list must outlive it.
class TextSet {
 public:
  explicit TextSet(const TextList& list) : set_(list.begin(), list.end()) {}
  bool contains(std::string_view text) const { return !set_.empty() && set_.contains(text); }

 private:
  std::unordered_set<std::string_view> set_;
};

}  // namespace torvane::storage
