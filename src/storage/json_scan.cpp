/*
 * Walks a text once to check that it is one JSON value and notes on the way where the wanted
 * pieces of the outermost object or array begin and end. Scanner does this with a state loop and a
 * stack of open containers instead of recursion; scan_json asks it for members,
 * for_each_json_element for array elements. Both give out views into the caller's text, which must
 * outlive them. json_string_value decodes such a view later and relies on the scan having checked
 * its escapes.
 */
#include "storage/json_scan.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json.hpp"
#include "base/text.hpp"

namespace torvane::storage {

namespace {

// The number check must not follow the process locale: where the decimal sign is a comma, strtod
// would stop at the point of "1.5e400", read 1 and find it finite.
locale_t c_locale() {
  // Created once and never freed: it lives as long as the process.
  static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end the plain run of a string: the quotation mark, the
// backslash and the control characters, which must be escaped.
struct StringStops {
  // Indexed by the byte as unsigned; a plain char may be negative for bytes from 0x80 up and would
  // index before the table.
  bool stop[256] = {};
  constexpr StringStops() {
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr StringStops kStops;

using ElementFn = std::function<bool(std::string_view)>;

// The containers still open, no deeper than the parser takes them.
class OpenContainers {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // back and pop_back need an open container and push_back needs room; run() compares size() with
  // kMaxJsonDepth before it pushes.
  char back() const { return kinds_[size_ - 1]; }
  void push_back(char c) { kinds_[size_++] = c; }
  void pop_back() { --size_; }

 private:
  char kinds_[kMaxJsonDepth];
  std::size_t size_ = 0;
};

// Whether any byte of the word is a quotation mark, a backslash or below 0x20.
bool has_string_stop(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  // XOR with a repeated character turns each equal byte into zero, and a zero byte shows by its
  // borrow: 0x00 - 0x01 gives 0xFF, with the high bit set that the byte itself lacked. The borrow
  // may also mark a byte above a real hit, so the result tells whether there is a stop, not where.
  auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  // Works the same way for control characters: 0x1F - 0x20 gives 0xFF and is marked, 0x20 gives 0
  // and is not. The ~w leaves out bytes from 0x80 up, so UTF-8 text counts as plain.
  std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
  return (has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\')) | below_space) != 0;
}

// Skips the plain run of a string: the bytes up to the first quotation mark,
// backslash or control character, or to end. The text of a session file is
// mostly message strings, so this is where the listing spends its time.
const char* skip_plain(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The unsigned maximum stays at 0x1F only for bytes up to 0x1F. A signed comparison would take
    // the bytes of UTF-8 sequences for control characters.
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                 _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
    // Bit k of the mask stands for byte k, so the trailing zeros count the bytes before the first
    // stop: mask 0b1000 gives p + 3.
    if (int mask = _mm_movemask_epi8(stops)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  // Takes what the 16-byte loop leaves, or the whole run without SSE2. A word with a stop in it is
  // left to the byte loop, which finds the exact place.
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if (has_string_stop(w)) break;
    p += 8;
  }
  while (p != end && !kStops.stop[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// One pass over one text, meant for a single run(). The reading methods return false at the first
// fault; on success they leave p_ just after what they read.
class Scanner {
 public:
  Scanner(std::string_view text, std::span<const std::string_view> keys,
          std::span<std::optional<std::string_view>> members, const ElementFn* element_fn = nullptr)
      : p_(text.data()), end_(text.data() + text.size()), keys_(keys), members_(members),
        element_fn_(element_fn) {}

  bool run() {
    // Cleared first, so that no value from an earlier call remains when a member is missing or the
    // text is refused early.
    for (auto& m : members_) m.reset();
    // Containers still open: '{' or '['.
    OpenContainers open;
    int pending = -1;  // index of the wanted key whose value is being read
    const char* value_start = nullptr;

    // Value expects a value, Key a member name with its colon, After whatever may follow a
    // finished value. A comma leads to Key or Value, where a closing bracket is refused, so "[1,]"
    // fails.
    enum class Next { Value, Key, After };
    Next next = Next::Value;
    for (;;) {
      switch (next) {
        case Next::Value: {
          skip_space();
          if (p_ == end_) return false;
          // Only values directly inside the outermost container are noted. Deeper ones leave
          // value_start alone, so for {"a": [1, 2]} it still points at the '[' when the array
          // closes.
          if (open.size() == 1 && (pending >= 0 || open.back() == '[')) value_start = p_;
          char c = *p_;
          if (c == '{' || c == '[') {
            // One level deeper than the parser takes, empty or not.
            if (open.size() == kMaxJsonDepth) return false;
            ++p_;
            skip_space();
            char close = c == '{' ? '}' : ']';
            if (p_ != end_ && *p_ == close) {
              ++p_;
              next = Next::After;
            } else {
              open.push_back(c);
              next = c == '{' ? Next::Key : Next::Value;
            }
            break;
          }
          if (c == '"') {
            if (!string()) return false;
          } else if (c == 't') {
            if (!literal("true")) return false;
          } else if (c == 'f') {
            if (!literal("false")) return false;
          } else if (c == 'n') {
            if (!literal("null")) return false;
          } else if (c == '-' || is_digit(c)) {
            if (!number()) return false;
          } else {
            return false;
          }
          next = Next::After;
          break;
        }
        case Next::Key: {
          skip_space();
          const char* key_start = p_;
          if (p_ == end_ || *p_ != '"' || !string()) return false;
          // Set anew for each outermost key; -1 means the value is checked but not recorded.
          if (open.size() == 1) pending = wanted_index(std::string_view(key_start, p_ - key_start));
          skip_space();
          if (p_ == end_ || *p_ != ':') return false;
          ++p_;
          next = Next::Value;
          break;
        }
        case Next::After: {
          // Back at depth one, the value just read is complete. It is taken before skip_space, so
          // the raw text has no trailing white space, and a repeated key overwrites the earlier
          // value.
          if (open.size() == 1 && pending >= 0) {
            members_[static_cast<std::size_t>(pending)] = std::string_view(value_start, p_ - value_start);
            pending = -1;
          } else if (open.size() == 1 && open.back() == '[' && element_fn_ && !stopped_) {
            // After fn returns false it is not called again, but the scan goes on, because the
            // result speaks for the whole text. For the same reason fn may have received elements
            // of a text that is refused in the end.
            stopped_ = !(*element_fn_)(std::string_view(value_start, p_ - value_start));
          }
          skip_space();
          if (open.empty()) return p_ == end_;
          if (p_ == end_) return false;
          char c = *p_++;
          if (c == ',') {
            next = open.back() == '{' ? Next::Key : Next::Value;
          } else if (c == (open.back() == '{' ? '}' : ']')) {
            open.pop_back();
            next = Next::After;
          } else {
            return false;
          }
          break;
        }
      }
    }
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // What follows the word is left to the After state: "nullx" passes here and is refused there at
  // the x.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  // Four hexadecimal digits after "\u"; -1 when they are not there.
  int code_unit() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex_value(p_[i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    p_ += 4;
    return v;
  }

  // At the opening quotation mark; stops after the closing one.
  bool string() {
    ++p_;
    for (;;) {
      p_ = skip_plain(p_, end_);
      if (p_ == end_) return false;
      char c = *p_++;
      if (c == '"') return true;
      if (c != '\\') return false;  // a raw control character
      if (p_ == end_) return false;
      char e = *p_++;
      if (e == 'u') {
        int unit = code_unit();
        if (unit < 0) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // A high surrogate must be followed by an escaped low one.
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          int low = code_unit();
          // A failed code_unit gives -1, which is below 0xDC00 and so is refused here too.
          if (low < 0xDC00 || low > 0xDFFF) return false;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          return false;
        }
      } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
        // strchr also finds the terminating zero of its list, hence the separate test for a zero
        // byte.
        return false;
      }
    }
  }

  bool digits() {
    if (p_ == end_ || !is_digit(*p_)) return false;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  bool number() {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_) return false;
    // A leading zero stands alone: in "01" the number ends after the 0, and the After state
    // refuses the 1.
    if (*p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    std::size_t int_digits = static_cast<std::size_t>(p_ - start) - (*start == '-' ? 1 : 0);
    bool fraction_or_exponent = false;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      fraction_or_exponent = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      fraction_or_exponent = true;
    }
    // Integers of up to 18 digits fit the parser's integer types; anything
    // else may become a floating-point number, which must be finite.
    if (!fraction_or_exponent && int_digits <= 18) return true;
    // strtod needs a terminated string, which a view into the text is not. "1e400" becomes
    // infinity and is refused; "1e-400" underflows to a finite value and passes.
    std::string token(start, p_);
    double value = strtod_l(token.c_str(), nullptr, c_locale());
    return std::isfinite(value);
  }

  int wanted_index(std::string_view raw_key) const {
    std::string_view key = raw_key.substr(1, raw_key.size() - 2);
    std::optional<std::string> decoded;
    if (key.find('\\') != std::string_view::npos) {
      decoded = json_string_value(raw_key);
      if (!decoded) return -1;
      key = *decoded;
    }
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] == key) return static_cast<int>(i);
    return -1;
  }

  const char* p_;
  const char* end_;
  std::span<const std::string_view> keys_;
  std::span<std::optional<std::string_view>> members_;
  const ElementFn* element_fn_;
  bool stopped_ = false;
};

}  // namespace

bool scan_json(std::string_view text, std::span<const std::string_view> keys,
               std::span<std::optional<std::string_view>> members) {
  return Scanner(text, keys, members).run();
}

// Without keys wanted_index finds nothing, so pending stays -1 and the empty members span is never
// indexed.
bool for_each_json_element(std::string_view text, const std::function<bool(std::string_view)>& fn) {
  return Scanner(text, {}, {}, &fn).run();
}

// Expects a raw string the scan has accepted: the hexadecimal digits of an escape are not tested
// again.
std::optional<std::string> json_string_value(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
  std::string_view in = raw.substr(1, raw.size() - 2);
  std::string out;
  out.reserve(in.size());
  auto unit_at = [&](std::size_t i) {
    int v = 0;
    for (std::size_t k = i; k < i + 4; ++k) v = v * 16 + hex_value(in[k]);
    return v;
  };
  for (std::size_t i = 0; i < in.size();) {
    std::size_t slash = in.find('\\', i);
    out.append(in.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
    if (slash == std::string_view::npos) break;
    if (slash + 1 >= in.size()) return std::nullopt;
    char e = in[slash + 1];
    i = slash + 2;
    switch (e) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        if (in.size() - i < 4) return std::nullopt;
        std::uint32_t cp = static_cast<std::uint32_t>(unit_at(i));
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // The check let only a following escaped low surrogate through.
          if (in.size() - i < 6) return std::nullopt;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(unit_at(i + 2)) - 0xDC00);
          i += 6;
        }
        text::append_utf8(out, static_cast<char32_t>(cp));
        break;
      }
      default:  // '"', '\\' and '/' stand for themselves
        out.push_back(e);
    }
  }
  return out;
}

}  // namespace torvane::storage
