// Character classes and case mapping beyond ASCII. They come from the C
// library's "C.UTF-8" locale tables, used through a private locale object so
// the process-wide locale is never touched.
#include <locale.h>
#include <wctype.h>

#include "base/text.hpp"

namespace torvane::text {
namespace {

locale_t utf8_locale() {
  // Created once and never freed: it lives as long as the process.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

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
  if (loc == static_cast<locale_t>(0)) return false;
  return iswalnum_l(static_cast<wint_t>(c), loc) != 0;
}

}  // namespace torvane::text
