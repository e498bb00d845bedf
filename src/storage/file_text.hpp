#pragma once
// Whole-file reads and replacements of the store's text files, and the JSON
// reading they share. Errors are the system's (or the parser's) text.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::storage {

// Text of the current errno-style error code.
std::string system_error_text(int code);

// The whole file; fails when it cannot be read, is not a regular file (found
// without waiting on a named pipe) or is not valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);


// Replaces the file whole, so that a crash or a full disk leaves the old text
// or the new one: a temporary file beside it, flushed, renamed over it. A
// symbolic link at the path is replaced itself; its target is never written.
// The error is "Failed to write {file name}: {system text}".
Status replace_text_file(const std::filesystem::path& path, std::string_view text);

// Exactly one JSON value, white space around it allowed. A byte-order mark is
// not white space and is refused.
Result<json> parse_json(std::string_view text);

// Whether a file-system entry of that name exists (its metadata can be read).
bool metadata_readable(const std::filesystem::path& path);

}  // namespace torvane::storage
