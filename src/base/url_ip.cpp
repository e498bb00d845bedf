/*
 * Recognises, parses and re-serialises IP address hosts. parse_host asks ends_in_a_number first
 * and hands a name to parse_ipv4 only when the answer is true; both split at dots and read numbers
 * with the same helpers, so they share one idea of a number. Text from inside square brackets goes
 * to parse_ipv6, which fills eight 16-bit pieces, moves those after "::" to the end and has
 * serialise_ipv6 write the short form. A refusal comes back as a fixed error text, and no state is
 * kept between calls.
 */
#include "base/url_ip.hpp"

#include <array>
#include <optional>
#include <vector>

#include "base/url_percent.hpp"

namespace torvane::base::url_detail {
namespace {

const char kBadIpv4[] = "invalid IPv4 address";
const char kBadIpv6[] = "invalid IPv6 address";

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One dotted part of an IPv4 address: decimal, "0x" hex or leading-zero octal. Values that do not
// fit are saturated, which is enough to refuse them later.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  // An empty part is no number, which makes parse_ipv4 refuse "1..2". A bare "0x" differs: its
  // prefix is removed below, no digits are left to read, and it counts as 0.
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    const bool ok = radix == 16 ? is_ascii_hex(c) : radix == 10 ? is_ascii_digit(c) : (c >= '0' && c <= '7');
    if (!ok) return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(hex_value(c));
    // The division tests for overflow before multiplying, so the value cannot wrap round to a
    // small number that would pass the range checks. Once saturated, it stays saturated for the
    // remaining digits.
    value = value > (UINT64_MAX - digit) / static_cast<std::uint64_t>(radix) ? UINT64_MAX : value * radix + digit;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return err(kBadIpv4);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return err(kBadIpv4);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return err(kBadIpv4);
  }
  // The last number fills all the bytes the earlier ones leave free. "127.1" has two parts, so the
  // limit is 1 << 24, and the address is 1 + (127 << 24), written as 127.0.0.1. A single part may
  // go up to 32 bits, hence the 64-bit arithmetic.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return err(kBadIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

namespace {

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces is written as "::".
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // best_len starts at 1, so a lone zero piece does not qualify, and the strict comparison keeps
    // the earlier of two equally long runs.
    if (j - i > best_len) best_start = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // A piece before the run has already written its own ':', so one more completes "::". Only a
      // run at the very start has to write both.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    std::uint16_t v = pieces[i];
    do {
      hex.insert(hex.begin(), digits[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

}  // namespace

Result<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  // Gives -1 past the end, so looking ahead needs no bounds checks. The unsigned cast keeps a 0xFF
  // byte from being taken for that end marker.
  const auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return err(kBadIpv6);
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return err(kBadIpv6);
    if (at(p) == ':') {
      if (compress) return err(kBadIpv6);
      ++p;
      // The first ':' of the pair was consumed after the preceding piece. The gap itself takes one
      // zero piece, and compress holds the index of the first piece after it.
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return err(kBadIpv6);
      // The digits just read as hex belong to a decimal number, so go back and read them again.
      // The tail needs two free pieces, which is why piece may be at most 6.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return err(kBadIpv6);
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return err(kBadIpv6);
          }
        }
        if (!is_ascii_digit(at(p))) return err(kBadIpv6);
        while (is_ascii_digit(at(p))) {
          const unsigned digit = static_cast<unsigned>(at(p) - '0');
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            // A second digit after a leading 0 is refused, unlike in parse_ipv4, where it means
            // octal.
            return err(kBadIpv6);
          } else {
            v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return err(kBadIpv6);
          ++p;
        }
        // Two decimal numbers share a piece: 192 then 168 gives 192 * 256 + 168, or c0a8.
        address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return err(kBadIpv6);
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ':' at the end is an error, while "1::" passes because its second ':' is still
      // unread.
      if (at(p) == -1) return err(kBadIpv6);
    } else if (at(p) != -1) {
      return err(kBadIpv6);
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Counts the pieces written after the gap, which are swapped to the end, last one first. For
    // "::1", compress is 1 and piece is 2, so one swap moves the 1 from index 1 to index 7 and
    // leaves zeros before it.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)], address[static_cast<std::size_t>(*compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return err(kBadIpv6);
  }
  return serialise_ipv6(address);
}

}  // namespace torvane::base::url_detail
