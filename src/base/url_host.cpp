#include "base/url_host.hpp"

#include <idn2.h>

#include <cstdint>

#include "base/text.hpp"
#include "base/url_ip.hpp"
#include "base/url_percent.hpp"

namespace torvane::base::url_detail {
namespace {

const char kBadIpv6[] = "invalid IPv6 address";
const char kBadDomainChar[] = "invalid domain character";
const char kBadIdn[] = "invalid international domain name";

bool is_forbidden_host_byte(unsigned char c) {
  static constexpr std::string_view forbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return err(kBadDomainChar);
  }
  return percent_encode(input, EncodeSet::c0_control);
}

bool starts_with_xn(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// The length of the label separator at `i`: '.' or one of the three other full stops that
// UTS #46 maps to it (U+3002, U+FF0E, U+FF61); 0 when there is none.
std::size_t separator_at(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  const std::string_view rest = s.substr(i);
  for (std::string_view dot : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
    if (rest.starts_with(dot)) return dot.size();
  }
  return 0;
}

// UTS #46 ToASCII of one label, non-transitional, without the STD3 rules, the hyphen checks and
// the DNS length checks. An ASCII label that is not punycode maps to itself in lower case, so only
// the others reach libidn2 (which would refuse a leading or trailing hyphen and long labels).
Result<std::string> label_to_ascii(std::string_view label) {
  bool ascii = true;
  for (char c : label) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && !starts_with_xn(label)) {
    std::string out(label);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  // libidn2 takes the label as a C string and would end it at a NUL, reading
  // "a\0b" as "a". A NUL is a forbidden domain code point in any case.
  if (label.find('\0') != std::string_view::npos) return err(kBadDomainChar);
  const std::string input(label);
  char* mapped = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                                reinterpret_cast<std::uint8_t**>(&mapped), IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK) return err(kBadIdn);
  std::string out = mapped;
  idn2_free(mapped);
  return out;
}

// Label by label: libidn2 checks each label on its own anyway, and so its limits on the whole
// name's length do not apply.
Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= domain.size(); ++i) {
    const std::size_t sep = i == domain.size() ? 1 : separator_at(domain, i);
    if (sep == 0) continue;
    auto label = label_to_ascii(domain.substr(start, i - start));
    if (!label) return label;
    out += *label;
    if (i < domain.size()) out += '.';
    start = i + sep;
    i = start - 1;
  }
  if (out.empty()) return err(kBadIdn);
  return out;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return err(kBadIpv6);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  auto ascii = domain_to_ascii(text::utf8_lossy(percent_decode(input)));
  if (!ascii) return ascii;
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return err(kBadDomainChar);
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace torvane::base::url_detail