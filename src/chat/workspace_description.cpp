/*
 * Describes the user's working folder as text for the system prompt. build_workspace_context joins
 * a file tree limited in depth and lines, excerpts of a fixed set of project files and, when the
 * prompt asks for analysis, the start of one entry-point file; attach_mentioned_files adds the
 * files the prompt names. Limits passed to the read helpers bound what is fetched, and the excerpt
 * functions then cut the text to the size shown. A file that cannot be read is left out without an
 * error.
 */
#include "chat/workspace_description.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/file_handle.hpp"
#include "platform/file_read.hpp"
#include "platform/folder_files.hpp"
#include "chat/workspace_files.hpp"

namespace torvane::chat {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kLineLimit = 60;  // more than this many lines stops the listing
constexpr int kDepthLimit = 3;
constexpr std::size_t kPackageJsonBytes = 3000;
constexpr std::size_t kCargoTomlBytes = 2500;
constexpr std::size_t kMentionedFileBytes = 6000;
constexpr std::size_t kReadmeLines = 50;
constexpr std::size_t kEntryPointLines = 80;
// The most bytes read of a file that is shown whole or by lines.
constexpr std::size_t kWholeFileBytes = 64 * 1024;

const char* const kFolderMark = "\xF0\x9F\x93\x81 ";  // U+1F4C1 and a blank
const char* const kFileMark = "\xF0\x9F\x93\x84 ";    // U+1F4C4 and a blank

// Detects a cut by size alone, so the reader must fetch more than limit bytes of a longer file;
// the past_limit reads serve that. The truncation mark comes on top of the limit.
std::string byte_excerpt(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  return std::string(text::utf8_prefix(text, limit)) + "...\n(truncated)";
}

// Joins at most max_lines lines with plain line feeds, dropping a carriage return at a line's end
// and the final line feed: "a\r\nb\n" gives "a\nb". No mark shows that lines were left out.
std::string line_excerpt(const std::string& text, std::size_t max_lines) {
  std::string out;
  std::size_t begin = 0, taken = 0;
  while (begin < text.size() && taken < max_lines) {
    std::size_t end = text.find('\n', begin);
    std::size_t stop = end == std::string::npos ? text.size() : end;
    std::string_view line(text.data() + begin, stop - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (taken > 0) out.push_back('\n');
    out.append(line);
    ++taken;
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return out;
}

// A whole-text excerpt, trimmed; a file longer than the description takes is
// cut like the others.
std::string trimmed_whole(const std::string& t) { return byte_excerpt(std::string(text::trim(t)), kWholeFileBytes); }

// One row of the table below. The read member bounds what is fetched and excerpt what is shown, so
// the two must be changed together: a read that stops short of the excerpt's byte limit would cut
// the text without the truncation mark.
struct WellKnownFile {
  const char* name;
  const char* heading;
  const char* fence;
  TextLimits read;
  std::string (*excerpt)(const std::string&);
};

// Row order is the order of the sections in the prompt.
const std::array<WellKnownFile, 5> kWellKnownFiles{{
    {"package.json", "`package.json`", "json", {past_limit(kPackageJsonBytes)},
     [](const std::string& t) { return byte_excerpt(t, kPackageJsonBytes); }},
    {"Cargo.toml", "`Cargo.toml`", "toml", {past_limit(kCargoTomlBytes)},
     [](const std::string& t) { return byte_excerpt(t, kCargoTomlBytes); }},
    {"vite.config.ts", "`vite.config.ts`", "typescript", {past_limit(kWholeFileBytes)}, trimmed_whole},
    {"README.md", "`README.md` (Summary)", "markdown", {kWholeFileBytes, kReadmeLines},
     [](const std::string& t) { return line_excerpt(t, kReadmeLines); }},
    {".env.example", "`.env.example`", "bash", {past_limit(kWholeFileBytes)}, trimmed_whole},
}};

// Looked for as substrings of the lower-cased prompt, so a new word must be written in lower case;
// "audit" also matches "Auditing".
const std::array<const char*, 5> kAnalysisWords{"分析", "analyze", "audit", "结构", "项目"};
// In order of preference: the first one that can be read is shown and the rest are not tried.
const std::array<const char*, 6> kEntryPoints{"src/App.tsx", "src/main.tsx", "src/index.ts",
                                              "src/main.rs",  "src/main.go",  "main.py"};
const std::array<const char*, 8> kSkippedNames{"node_modules", "dist",        "build", "target",
                                               "vendor",       "__pycache__", ".git",  ".next"};

bool skipped_in_tree(const std::string& name) {
  // Catches .git and .next as well; .env.example gets through and is then checked against the
  // list.
  if (!name.empty() && name[0] == '.' && name != ".env.example") return true;
  return std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end();
}

std::string indentation(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

std::string well_known_sections(const fs::path& folder) {
  std::string sections;
  for (const auto& file : kWellKnownFiles) {
    auto text = read_folder_file_start(folder, file.name, file.read);
    if (!text) continue;
    sections += "\n\n### " + std::string(file.heading) + "\n```" + file.fence + "\n" +
                file.excerpt(*text) + "\n```";
  }
  return sections;
}

bool asks_for_analysis(std::string_view prompt) {
  const std::string lower = text::unicode_lower(prompt);
  return std::any_of(kAnalysisWords.begin(), kAnalysisWords.end(),
                     [&](const char* word) { return lower.find(word) != std::string::npos; });
}

std::string entry_point_section(const fs::path& folder) {
  for (const char* candidate : kEntryPoints) {
    auto text = read_folder_file_start(folder, candidate, {kWholeFileBytes, kEntryPointLines});
    if (!text) continue;
    return "\n\n### Entry Point `" + std::string(candidate) + "` (Top 80 lines)\n```typescript\n" +
           line_excerpt(*text, kEntryPointLines) + "\n```";
  }
  return {};
}

bool kept_in_word(char32_t c) {
  return text::is_unicode_alphanumeric(c) || c == U'-' || c == U'.' || c == U'/' || c == U'_';
}

// Strips characters from both ends until one that kept_in_word accepts, leaving the inside alone:
// "(src/a.ts)," gives "src/a.ts", while "a(b).c" stays as it is. A word made up of other marks
// becomes empty.
std::string trim_word(const std::string& word) {
  // Works on code points, so that a multi-byte mark such as a full-width bracket is tested as one
  // character.
  std::u32string chars = text::decode_utf8(word);
  std::size_t begin = 0, end = chars.size();
  while (begin < end && !kept_in_word(chars[begin])) ++begin;
  while (end > begin && !kept_in_word(chars[end - 1])) --end;
  return text::encode_utf8(std::u32string_view(chars).substr(begin, end - begin));
}

}  // namespace

bool compare_tree_entries(const fs::path& a, const fs::path& b) {
  // std::string compares as unsigned bytes through char_traits<char>::compare.
  return a.native() < b.native();
}

namespace {

// Lists folder, open as relative beneath root. Sub-folders are opened beneath
// root too: links are followed while they stay inside the working folder, a
// link that leads out is listed as an entry of its own, and a sub-folder that
// another writer swaps for a link meanwhile cannot lead the listing out.
void list_folder_tree(const platform::FileHandle& root, const fs::path& relative, const platform::FileHandle& folder,
                      int depth, std::vector<std::string>& lines) {
  // Depths 0, 1 and 2 are listed, so a folder at depth 2 shows its name without its contents. The
  // line test is strict: a list of 60 lines still takes one more, and 61 ends it.
  if (depth == kDepthLimit || lines.size() > kLineLimit) return;
  std::vector<fs::path> names;
  // A listing that broke off keeps the entries seen until then.
  (void)platform::list_folder(folder, [&](std::string_view name, platform::EntryType) { names.emplace_back(name); });
  // Sorting gives the same text for the same folder, whatever order the system lists it in.
  std::stable_sort(names.begin(), names.end(), compare_tree_entries);
  for (const auto& entry : names) {
    // Checked again for each entry, as both this loop and the recursion add to the shared lines.
    if (lines.size() > kLineLimit) return;
    const std::string name = text::path_text(entry);
    if (skipped_in_tree(name)) continue;
    const fs::path path = relative / entry;
    // Opening decides the kind, not the type the listing reports: whatever does not open as a
    // folder beneath root gets the file mark.
    if (auto sub = platform::open_folder_beneath(root, path)) {
      lines.push_back(indentation(depth) + kFolderMark + name + "/");
      list_folder_tree(root, path, *sub, depth + 1, lines);
    } else {
      // The size the listing reports: the entry's own, links not followed.
      const std::uint64_t size = platform::entry_own_size(folder, entry).value_or(0);
      lines.push_back(indentation(depth) + kFileMark + name + " (" + std::to_string(size) + " B)");
    }
  }
}

}  // namespace

// The opened folder serves both as root and as the first level, with an empty relative path, so
// deeper paths are built from root downward. A folder that cannot be opened adds no lines.
void list_file_tree(const fs::path& folder, int depth, std::vector<std::string>& lines) {
  auto root = platform::open_folder(folder);
  if (!root) return;
  list_folder_tree(*root, {}, *root, depth, lines);
}

std::string build_workspace_context(std::string_view cwd, std::string_view project,
                                    std::string_view prompt) {
  if (cwd.empty()) return {};
  const fs::path folder{std::string(cwd)};
  std::error_code ec;
  // The error_code form does not throw on a filesystem error; such a failure reads as false and
  // gives the short note below.
  if (!fs::is_directory(folder, ec)) {
    return "\n\n# Workspace Environment\n- Current Working Directory (CWD): `" + std::string(cwd) +
           "`\n- Active Project: `" + std::string(project) +
           "`\n(Note: Directory path does not exist on disk)\n";
  }
  std::vector<std::string> lines;
  list_file_tree(folder, 0, lines);
  std::string tree;
  if (lines.empty()) {
    tree = "(Empty directory)";
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) tree.push_back('\n');
      tree += lines[i];
    }
  }
  std::string sections = well_known_sections(folder);
  if (asks_for_analysis(prompt)) sections += entry_point_section(folder);
  return "\n\n# Active Workspace Environment\n- **Current Working Directory (CWD)**: `" +
         std::string(cwd) + "`\n- **Active Project**: `" + std::string(project) +
         "`\n- **Workspace Authorization**: Granted (Local Full Access Enabled)\n\n## Workspace "
         "File Tree\n```\n" +
         tree + "\n```\n" + sections + "\n";
}

// Trims each word of the prompt in turn and tries it as a file name. Sections follow the order of
// the prompt, and a word given twice is attached twice.
std::string attach_mentioned_files(std::string_view cwd, std::string_view prompt) {
  std::string out;
  const fs::path folder{std::string(cwd)};
  for (const std::string& raw : text::split_at_white_space(prompt)) {
    const std::string word = trim_word(raw);
    // A word such as "hello" is dropped without touching the disk. So is a bare "Makefile", while
    // "./Makefile" passes this test.
    if (word.find('.') == std::string::npos && word.find('/') == std::string::npos) continue;
    // A relative word names a file of the working folder, held to it like the
    // well-known files; an absolute path is the user's own explicit choice.
    const fs::path named{word};
    const TextLimits limits{past_limit(kMentionedFileBytes)};
    auto text = named.is_absolute() ? read_file_start(named, limits) : read_folder_file_start(folder, named, limits);
    // "and/or" or "3.5" pass the test above yet usually name no file, so a failed read is not
    // treated as an error.
    if (!text) continue;
    out += "\n\n### File: `" + word + "`\n```\n" + byte_excerpt(*text, kMentionedFileBytes) + "\n```";
  }
  return out;
}

}  // namespace torvane::chat
