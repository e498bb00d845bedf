#pragma once
// Reads a text file line by line through one 8192-byte buffer, as the session
// readers do: a line ends at a line feed, a carriage return just before it
// goes with it, and the last line may lack the line feed.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::storage {

class LineReader {
 public:
  enum class Outcome {
    Line,     // a line of valid UTF-8
    Invalid,  // a line that is not valid UTF-8; reading may go on
    Error,    // the file could not be read; treat as the end
    End,
  };

  // Fails with the system's text when the file cannot be opened, and with
  // platform::kNotARegularFile for a named pipe or a device.
  static Result<LineReader> open(const std::filesystem::path& path);

  // The next line into line; for Invalid and Error, error holds the text.
  Outcome next(std::string& line, std::string& error);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  explicit LineReader(std::FILE* f);
  bool fill(std::string& error);

  std::unique_ptr<std::FILE, Closer> file_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
};

// Hands every remaining line that is valid UTF-8 and not blank to fn, trimmed
// of white space at both ends; a read error ends the file.
void for_each_trimmed_line(LineReader& reader, const std::function<void(std::string_view)>& fn);

// Hands every remaining line that parses as JSON to fn; blank, invalid and
// unparsable lines are skipped, and a read error ends the file.
void for_each_json_line(LineReader& reader, const std::function<void(const json&)>& fn);

}  // namespace torvane::storage
