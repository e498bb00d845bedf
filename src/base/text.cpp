/*
 * Checks, decodes, encodes and cuts UTF-8 text. Reading rests on one strict step that measures the
 * sequence at a position and reports malformed bytes as a negative length, so validation,
 * replacement, decoding and trimming agree on what is valid. Decoding turns malformed input into
 * U+FFFD, and trimming stops at it. The functions keep no state, and those returning a string_view
 * point into the caller's bytes, which must outlive the result.
 */
#include "base/text.hpp"

#include <cstdint>
#include <cstring>

namespace torvane::text {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or the length of the
// maximal invalid subpart (at least 1) negated.
int utf8_step(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  int need;
  // Only the second byte has a narrowed range; later ones accept 80 to BF. The limits below shut
  // out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms of ASCII, so they fall to the last branch with stray
  // continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // The text ends inside the sequence: E2 82 at the end gives -2, so both bytes count as one
    // invalid part.
    if (i + k >= s.size()) return -k;
    unsigned char d = b(i + k);
    unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
    // The offending byte is left out of the count since it may start a character itself: E2 41
    // gives -1 and the 41 is read next.
    if (d < l || d > h) return -k;
  }
  return need + 1;
}

// Needs a length that utf8_step found valid. For E2 82 AC the mask 0F leaves 2, and six bits from
// each further byte make 20AC.
std::uint32_t decode_at(std::string_view s, std::size_t i, int len) {
  auto c = static_cast<unsigned char>(s[i]);
  if (len == 1) return c;
  std::uint32_t cp = c & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    int n = utf8_step(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  // Runs of ASCII are passed eight bytes at a time.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i < s.size()) {
    // Long runs go 32 bytes at a time.
    while (s.size() - i >= 32) {
      std::uint64_t words[4];
      std::memcpy(words, s.data() + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
      i += sizeof words;
    }
    // utf8_step reads s[i] unchecked, so the loop must end here if the blocks used up the text.
    if (i == s.size()) break;
    std::uint64_t word;
    if (s.size() - i >= sizeof word) {
      std::memcpy(&word, s.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    int n = utf8_step(s, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

Utf8Char utf8_char_at(std::string_view s, std::size_t i) {
  int n = utf8_step(s, i);
  if (n < 0) return {U'\xFFFD', static_cast<std::size_t>(-n), false};
  return {static_cast<char32_t>(decode_at(s, i, n)), static_cast<std::size_t>(n), true};
}

std::u32string decode_utf8(std::string_view s, Replace replace) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const Utf8Char c = utf8_char_at(s, i);
    out.push_back(c.code_point);
    // For E2 82 before an "x", EachSubpart skips both bytes and gives one U+FFFD; EachByte
    // advances by one and gives two.
    i += c.valid || replace == Replace::EachSubpart ? c.length : 1;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::vector<std::string> split_at_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::u32string current;
  for (char32_t c : decode_utf8(text)) {
    if (is_unicode_white_space(c)) {
      if (!current.empty()) words.push_back(encode_utf8(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) words.push_back(encode_utf8(current));
  return words;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // Move back to the first byte of the character the cut would split.
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  // A three-byte character with max_bytes 2 moves the cut from 2 to 0, so the result is empty.
  return text.substr(0, cut);
}

std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The start moves forward, not back, so the result never exceeds max_bytes.
  std::size_t start = text.size() - max_bytes;
  while (start < text.size() && is_continuation(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

std::string_view trim(std::string_view s) {
  // Walk forwards over leading white space.
  std::size_t start = 0;
  while (start < s.size()) {
    int n = utf8_step(s, start);
    if (n < 0 || !is_unicode_white_space(decode_at(s, start, n))) break;
    start += n;
  }
  // Walk backwards over trailing white space, one code point at a time.
  std::size_t end = s.size();
  while (end > start) {
    std::size_t b = end - 1;
    while (b > start && is_continuation(static_cast<unsigned char>(s[b]))) --b;
    int n = utf8_step(s, b);
    // b + n differs from end when stray continuation bytes follow: a space and then 80 stops here,
    // and both stay.
    if (n < 0 || b + n != end || !is_unicode_white_space(decode_at(s, b, n))) break;
    end = b;
  }
  return s.substr(start, end - start);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  // The size check comes first because the subtraction would wrap for a longer p.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace torvane::text
