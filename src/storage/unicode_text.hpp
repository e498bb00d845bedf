#pragma once
// Character-level Unicode operations on UTF-8 text: lower-casing, the
// alphabetic/numeric test and splitting at white space. Case mapping and
// character classes come from the C library's "C.UTF-8" locale tables, used
// through a private locale object so the process-wide locale is never touched.
#include <string>
#include <string_view>
#include <vector>

namespace torvane::storage {

// Every character mapped to its lower-case form (letters outside ASCII
// included); invalid sequences become U+FFFD.
std::string unicode_lower(std::string_view text);

// Code points of valid UTF-8 text (invalid sequences become U+FFFD) and back.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

bool is_unicode_alphanumeric(char32_t c);
bool is_unicode_white_space(char32_t c);

// The pieces between runs of Unicode white space; empty pieces are dropped.
std::vector<std::string> split_at_white_space(std::string_view text);

// The longest prefix of at most max_bytes bytes that does not end inside a
// multi-byte character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace torvane::storage
