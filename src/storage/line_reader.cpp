/*
 * Turns a file into lines: open hands the descriptor to a stdio stream, fill reloads the buffer
 * once it is used up, and next joins pieces of it until a line feed or the end of the file. The
 * two loops at the end drive next for their callers, the JSON one on top of the trimming one.
 */
#include "storage/line_reader.hpp"

#include <cerrno>
#include <cstring>

#include "base/text.hpp"
#include "platform/file_read.hpp"
#include "storage/file_text.hpp"
#include "storage/store_text.hpp"

namespace torvane::storage {

Result<LineReader> LineReader::open(const std::filesystem::path& path) {
  auto file = platform::open_regular_file(path);
  if (!file) return err(file.error());
  std::FILE* f = ::fdopen(file->fd(), "rb");
  if (!f) return err(system_error_text(errno));
  // Given up only after fdopen has succeeded, so that the descriptor has an owner on the failing
  // path too.
  file->release();
  return LineReader(f);
}

LineReader::LineReader(std::FILE* f) : file_(f), buf_(8192) {
  // Our own buffer is the only one.
  std::setvbuf(f, nullptr, _IONBF, 0);
}

bool LineReader::fill(std::string& error) {
  pos_ = 0;
  // Cleared so that a stale code is not reported; if the failed read sets none, EIO is used.
  errno = 0;
  len_ = std::fread(buf_.data(), 1, buf_.size(), file_.get());
  if (len_ == 0) {
    if (std::ferror(file_.get())) {
      error = system_error_text(errno ? errno : EIO);
      return false;
    }
    eof_ = true;
  }
  return true;
}

LineReader::Outcome LineReader::next(std::string& line, std::string& error) {
  line.clear();
  error.clear();
  bool any = false;
  bool ended = false;
  while (!ended) {
    if (pos_ == len_) {
      if (eof_ || !fill(error)) {
        if (!error.empty()) return Outcome::Error;
        break;
      }
      if (eof_) break;
    }
    const char* start = buf_.data() + pos_;
    const void* nl = std::memchr(start, '\n', len_ - pos_);
    // The line feed is taken along, so that pos_ moves past it; without one the rest of the buffer
    // is only a piece of the line.
    std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : len_ - pos_;
    line.append(start, take);
    pos_ += take;
    any = true;
    ended = nl != nullptr;
  }
  // An empty line has taken its line feed and is therefore not the end.
  if (!any) return Outcome::End;
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  // Checked on the joined line, since a buffer edge may cut a character in two.
  if (!text::is_valid_utf8(line)) {
    error = "stream did not contain valid UTF-8";
    return Outcome::Invalid;
  }
  return Outcome::Line;
}

void for_each_trimmed_line(LineReader& reader, const std::function<void(std::string_view)>& fn) {
  std::string line, error;
  for (;;) {
    auto outcome = reader.next(line, error);
    // A read error that would repeat for ever ends the file.
    if (outcome == LineReader::Outcome::End || outcome == LineReader::Outcome::Error) return;
    if (outcome == LineReader::Outcome::Invalid) continue;
    std::string_view trimmed = text::trim(line);
    if (!trimmed.empty()) fn(trimmed);
  }
}

void for_each_json_line(LineReader& reader, const std::function<void(const json&)>& fn) {
  for_each_trimmed_line(reader, [&](std::string_view trimmed) {
    if (auto value = parse_json(trimmed)) fn(*value);
  });
}

}  // namespace torvane::storage
