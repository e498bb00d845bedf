#include "storage/emoji.hpp"

#include "base/text.hpp"

namespace torvane::storage {

namespace {

// The code point at text[i] and its length in bytes. Bytes that do not start
// a valid sequence come back one at a time as no character, so they are kept
// as they are.
std::uint32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  constexpr std::uint32_t kNotAChar = 0xFFFFFFFF;
  const text::Utf8Char c = text::utf8_char_at(s, i);
  len = c.valid ? c.length : 1;
  return c.valid ? c.code_point : kNotAChar;
}

bool is_line_break(std::uint32_t cp) { return cp == '\n' || cp == '\r'; }

}  // namespace

bool is_stripped_emoji(std::uint32_t cp) {
  return cp == 0x200D || (cp >= 0x2300 && cp <= 0x23FF) || (cp >= 0x2600 && cp <= 0x27BF) ||
         cp == 0x2B50 || cp == 0x2B55 || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0x1F1E0 && cp <= 0x1F1FF) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x1F680 && cp <= 0x1FAFF);
}

std::string strip_emojis(std::string_view text) {
  // Every stripped code point lies beyond ASCII, so ASCII text stays as it is.
  bool ascii = true;
  for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len;
    std::uint32_t cp = decode(text, i, len);
    if (!is_stripped_emoji(cp)) {
      out.append(text.substr(i, len));
      i += len;
      continue;
    }
    bool blank_before = !out.empty() && out.back() == ' ';
    // Skip the whole run.
    while (i < text.size()) {
      cp = decode(text, i, len);
      if (!is_stripped_emoji(cp)) break;
      i += len;
    }
    if (i == text.size()) {
      if (blank_before) out.pop_back();
      break;
    }
    if (cp == ' ') {
      i += len;
    } else if (is_line_break(cp) && blank_before) {
      out.pop_back();
    }
  }
  return out;
}

}  // namespace torvane::storage
