#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace torvane::text {

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid
// subpart, as the WHATWG / Unicode "best practice" decoders do).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The character that starts at bytes[i]: its code point and length. For bytes
// that start no valid sequence, valid is false and length covers the maximal
// invalid subpart (at least one byte).
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Char utf8_char_at(std::string_view bytes, std::size_t i);

// How decoding stands in for invalid UTF-8: one U+FFFD per maximal invalid
// subpart (as utf8_lossy does), or one per invalid byte.
enum class Replace { EachSubpart, EachByte };

// UTF-8 to code points.
std::u32string decode_utf8(std::string_view bytes, Replace replace = Replace::EachSubpart);

// Code points to UTF-8.
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

// The White_Space property of the Unicode character database.
bool is_unicode_white_space(char32_t c);

// Letters and digits as the C.UTF-8 locale classifies them.
bool is_unicode_alphanumeric(char32_t c);

// Lower case as the C.UTF-8 locale maps single code points.
std::string unicode_lower(std::string_view text);

// The words between runs of Unicode white space.
std::vector<std::string> split_at_white_space(std::string_view text);

// At most max_bytes of the text, never cutting a character in two.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The last at most max_bytes of the text, starting at a character boundary.
std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes);

// Trims Unicode white space (the White_Space property) from both ends.
std::string_view trim(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace torvane::text
