#pragma once
// The description of a session's working folder that the chat puts into the
// assistant's system message: a header, a listing of the folder's files and
// excerpts of well-known project files; and the text of files that the user's
// prompt names. Built from the file system on every call; never fails.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::chat {

// Header, file tree and excerpts for the working folder; empty text when cwd
// is empty.
std::string build_workspace_context(std::string_view cwd, std::string_view project,
                                    std::string_view prompt);

// Appends the tree lines of folder (entries at this depth indented by two
// blanks per level), down to depth 2 and up to 61 lines in all. Links are
// followed only while they stay inside folder; one that leads out is listed
// as a file, with the link's own size.
void list_file_tree(const std::filesystem::path& folder, int depth,
                    std::vector<std::string>& lines);

// Byte order of the entries' file names; the order of list_file_tree.
bool compare_tree_entries(const std::filesystem::path& a, const std::filesystem::path& b);

// Sections with the text of every file the prompt names by a word holding
// "." or "/": a relative word names a file inside cwd (links followed only
// while they stay inside), an absolute path the file it names.
std::string attach_mentioned_files(std::string_view cwd, std::string_view prompt);

}  // namespace torvane::chat
