/*
 * Converts between UTF-8 and code points, and builds lower-casing, character classes, word
 * splitting and cutting on top of that. ASCII is handled by plain comparisons, while letters
 * beyond it depend on a UTF-8 locale that the system may not have. White space is tested against
 * fixed ranges and needs no locale.
 */
#include "storage/unicode_text.hpp"

#include <locale.h>
#include <wctype.h>

#include "base/text.hpp"

namespace torvane::storage {
namespace {

// Tries two spellings of the locale name. The result is null when neither exists, so callers must
// check it before using it.
locale_t utf8_locale() {
  // Created once and never freed: it lives as long as the process.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Invalid input is repaired first, so the loop can trust each lead byte for the length and read
// the following bytes without bounds checks. The bytes C3 A9 give (0x03 << 6) | 0x29, which is
// 0xE9.
std::u32string decode_utf8(std::string_view input) {
  const std::string valid = text::utf8_lossy(input);
  std::u32string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto c = static_cast<unsigned char>(valid[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Picks the shortest form by range and spreads the bits six at a time from the low end: 0x20AC
// becomes E2 82 AC.
std::string encode_utf8(std::u32string_view input) {
  std::string out;
  for (char32_t c : input) {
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
  return out;
}

// Maps one code point to one, so a lower-case form made of several characters is not produced.
// Without a locale, characters beyond ASCII stay as they are.
std::string unicode_lower(std::string_view text) {
  std::u32string chars = decode_utf8(text);
  locale_t loc = utf8_locale();
  for (char32_t& c : chars) {
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    } else if (loc != static_cast<locale_t>(0)) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    }
  }
  return encode_utf8(chars);
}

bool is_unicode_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  locale_t loc = utf8_locale();
  // Without a locale no character beyond ASCII counts as alphanumeric.
  if (loc == static_cast<locale_t>(0)) return false;
  return iswalnum_l(static_cast<wint_t>(c), loc) != 0;
}

bool is_unicode_white_space(char32_t c) {
  // The White_Space property of the Unicode character database.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::vector<std::string> split_at_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::u32string current;
  for (char32_t c : decode_utf8(text)) {
    if (is_unicode_white_space(c)) {
      // The check keeps runs of white space, and white space at the start, from yielding empty
      // words.
      if (!current.empty()) words.push_back(encode_utf8(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) words.push_back(encode_utf8(current));
  return words;
}

// The result may be shorter than the limit: "a" followed by C3 A9, cut at 2 bytes, gives just "a".
// The early return also keeps text[cut] within the text.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // Move back to the first byte of the character the cut would split.
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  return text.substr(0, cut);
}

}  // namespace torvane::storage
