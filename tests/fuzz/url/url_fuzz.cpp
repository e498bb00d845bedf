// Fuzz target of the URL parser: any input parses or fails without a fault, a parsed address
// serialises to text that parses back to the same serialisation, with a base or without, and a
// NUL byte counts as a forbidden code point: wherever it stands, the input parses exactly when
// the same input with a space in its place does (both are refused in a host, dropped at the ends
// and percent-encoded elsewhere), so a NUL never ends the text early.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.hpp"

namespace {

void expect_stable(const torvane::base::Url& url) {
  const std::string href = url.href();
  const auto again = torvane::base::parse_url(href);
  if (!again || again->href() != href || again->origin() != url.origin()) std::abort();
  (void)torvane::base::parse_form_pairs(url.query.value_or(""));
}

void parse(std::string_view input, const torvane::base::Url* base) {
  const auto url = torvane::base::parse_url(input, base);
  if (url) expect_stable(*url);
  if (input.find('\0') == std::string_view::npos) return;
  std::string spaced(input);
  std::replace(spaced.begin(), spaced.end(), '\0', ' ');
  if (torvane::base::parse_url(spaced, base).ok() != url.ok()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = torvane::base::parse_url("https://user:pw@gw.example:8443/a/b/c?q=1#f");
  static const auto file_base = torvane::base::parse_url("file:///C:/dir/file");
  parse(input, nullptr);
  parse(input, &*base);
  parse(input, &*file_base);
  return 0;
}
