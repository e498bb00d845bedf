/*
 * Character tests and percent-encoding for the URL code, working on single bytes without any
 * locale. Both encoders take their decision from in_encode_set, so a change to a set there reaches
 * the single-byte and the whole-string form alike. Decoding is independent of the sets.
 */
#include "base/url_percent.hpp"

namespace torvane::base::url_detail {

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only meaningful for a character that is_ascii_hex accepts. Setting bit 0x20 folds upper case to
// lower, so 'F' becomes 'f' and gives 5 + 10 = 15.
int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool in_encode_set(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  const auto has = [b](std::string_view extra) { return extra.find(static_cast<char>(b)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return has(" \"<>`");
    case EncodeSet::query:
      return has(" \"#<>");
    case EncodeSet::special_query:
      return has(" \"#<>'");
    case EncodeSet::path:
      return has(" \"#<>?`{}");
    case EncodeSet::userinfo:
      return has(" \"#<>?`{}/:;=@[\\]^|");
    case EncodeSet::component:
      // '%' is encoded from this set on. The sets above leave an existing "%20" alone, while this
      // one turns it into "%2520".
      return has(" \"#<>?`{}/:;=@[\\]^|$%&+,");
    case EncodeSet::form:
      return has(" \"#<>?`{}/:;=@[\\]^|$%&+,!'()~");
  }
  return true;
}

void percent_encode(unsigned char b, EncodeSet set, std::string& out) {
  if (!in_encode_set(b, set)) {
    out += static_cast<char>(b);
    return;
  }
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[b >> 4];
  out += digits[b & 0xF];
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) percent_encode(static_cast<unsigned char>(c), set, out);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it stands. Decoding is
    // a single pass: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace torvane::base::url_detail
