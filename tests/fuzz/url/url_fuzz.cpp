// Fuzz target of the URL parser: any input parses or fails without a fault, and a parsed
// address serialises to text that parses back to the same serialisation, with a base or without.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.hpp"

namespace {

void expect_stable(const torvane::base::Url& url) {
  const std::string href = url.href();
  const auto again = torvane::base::parse_url(href);
  if (!again || again->href() != href || again->origin() != url.origin()) std::abort();
  (void)torvane::base::parse_form_pairs(url.query.value_or(""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = torvane::base::parse_url("https://user:pw@gw.example:8443/a/b/c?q=1#f");
  static const auto file_base = torvane::base::parse_url("file:///C:/dir/file");
  if (const auto url = torvane::base::parse_url(input)) expect_stable(*url);
  if (const auto url = torvane::base::parse_url(input, &*base)) expect_stable(*url);
  if (const auto url = torvane::base::parse_url(input, &*file_base)) expect_stable(*url);
  return 0;
}
