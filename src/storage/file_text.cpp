#include "storage/file_text.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/text.hpp"
#include "platform/atomic_file.hpp"

namespace torvane::storage {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";


}  // namespace

std::string system_error_text(int code) { return std::generic_category().message(code); }

Result<std::string> read_text_file(const std::filesystem::path& path) {
  errno = 0;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return err(system_error_text(errno ? errno : EIO));
  std::string out;
  char buf[8192];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    out.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return err(system_error_text(errno ? errno : EIO));
      break;
    }
  }
  if (!text::is_valid_utf8(out)) return err(std::string(kInvalidUtf8));
  return out;
}

Status write_text_file(const std::filesystem::path& path, std::string_view text) {
  errno = 0;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return err(system_error_text(errno ? errno : EIO));
  if (std::fwrite(text.data(), 1, text.size(), f.get()) != text.size())
    return err(system_error_text(errno ? errno : EIO));
  if (std::fclose(f.release()) != 0) return err(system_error_text(errno ? errno : EIO));
  return {};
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
