#include "storage/file_text.hpp"

#include <system_error>

#include "base/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_read.hpp"

namespace torvane::storage {

namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";


}  // namespace

std::string system_error_text(int code) { return std::generic_category().message(code); }

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto file = platform::open_regular_file(path);
  if (!file) return err(file.error());
  std::string out;
  if (auto read = platform::read_at_most(*file, static_cast<std::size_t>(-1), out); !read) return err(read.error());
  if (!text::is_valid_utf8(out)) return err(std::string(kInvalidUtf8));
  return out;
}

Status replace_text_file(const std::filesystem::path& path, std::string_view text) {
  // One temporary name per file, taken in turns: a failed write leaves at
  // most that one file behind, and the next write reuses it.
  platform::ReplaceOptions options;
  options.temp_name = platform::TempName::Shared;
  if (auto failure = platform::replace_file_atomically(path, text, options))
    return err("Failed to write " + path.filename().string() + ": " + failure->text);
  return {};
}

Result<json> parse_json(std::string_view text) {
  if (text::starts_with(text, "\xEF\xBB\xBF"))
    return err("expected value at line 1 column 1");
  try {
    return parse_json_limited(text);
  } catch (const json::exception& e) {
    // Besides syntax errors, a number too large for a double ("1e400") is
    // refused with an out-of-range error; both mean the text is not usable.
    return err(without_exception_tag(e.what()));
  }
}

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st);
}

}  // namespace torvane::storage
