// The address forms the sign-in relies on, the parser's error texts and form-encoded queries.
// The standard's full conformance data runs in url_conformance_test.cpp.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include "base/url.hpp"

using torvane::base::parse_form_pairs;
using torvane::base::parse_url;

namespace {

TEST(Url, NormalisesTheAddressesOfTheSignIn) {
  struct Case {
    const char* input;
    const char* href;
    const char* host;  // the `host` getter: host and a port other than the default
    const char* origin;
  } cases[] = {
      {"http://127.1:8080/auth/sso/login", "http://127.0.0.1:8080/auth/sso/login", "127.0.0.1:8080",
       "http://127.0.0.1:8080"},
      {"http://0x7f.0.0.1/ok", "http://127.0.0.1/ok", "127.0.0.1", "http://127.0.0.1"},
      {"http://2130706433:5000/ok", "http://127.0.0.1:5000/ok", "127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"HTTPS://Gateway.Example.COM:443/auth/sso/login?client=desktop#top",
       "https://gateway.example.com/auth/sso/login?client=desktop#top", "gateway.example.com",
       "https://gateway.example.com"},
      {"http://LOCALHOST:80/auth/sso/login", "http://localhost/auth/sso/login", "localhost", "http://localhost"},
      {"http://localhost:3000/auth/sso/login", "http://localhost:3000/auth/sso/login", "localhost:3000",
       "http://localhost:3000"},
      {"http://[::1]:8080/auth/sso/login", "http://[::1]:8080/auth/sso/login", "[::1]:8080", "http://[::1]:8080"},
      {"http://[0:0:0:0:0:0:0:1]:80/ok", "http://[::1]/ok", "[::1]", "http://[::1]"},
      {"https://user:se%63ret@gw.example/auth/sso/login", "https://user:se%63ret@gw.example/auth/sso/login",
       "gw.example", "https://gw.example"},
      {"https://gw.example", "https://gw.example/", "gw.example", "https://gw.example"},
      {"https://gw.example/auth/sso/desktop-callback///?torvane_auth_code=a+b",
       "https://gw.example/auth/sso/desktop-callback///?torvane_auth_code=a+b", "gw.example", "https://gw.example"},
      // Other schemes keep the host as written, letter case included.
      {"torvane://Auth-Callback?torvane_auth_code=x", "torvane://Auth-Callback?torvane_auth_code=x", "Auth-Callback",
       "null"},
      {"  https://gw.example/a\tb\n ", "https://gw.example/ab", "gw.example", "https://gw.example"},
      {"https://b\u00FCcher.example/", "https://xn--bcher-kva.example/", "xn--bcher-kva.example",
       "https://xn--bcher-kva.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->host_and_port(), c.host);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(Url, KeepsThePartsApart) {
  const auto url = parse_url("HTTP://u%20s:p@w@127.0.0.1:5000/ok/../ok?accessToken=a&x=%41#frag");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->username, "u%20s");
  EXPECT_EQ(url->password, "p%40w");
  EXPECT_EQ(url->host, "127.0.0.1");
  EXPECT_EQ(url->port, 5000);
  EXPECT_EQ(url->path, "/ok");
  EXPECT_EQ(url->query, "accessToken=a&x=%41");
  EXPECT_EQ(url->fragment, "frag");

  const auto bare = parse_url("http://127.0.0.1:80/");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->port, std::nullopt) << "the default port is not kept";
  EXPECT_EQ(bare->query, std::nullopt);
  EXPECT_EQ(bare->fragment, std::nullopt);
  EXPECT_EQ(bare->port_text(), "");

  const auto empty_parts = parse_url("https://gw.example/?#");
  ASSERT_TRUE(empty_parts);
  EXPECT_EQ(empty_parts->query, "");
  EXPECT_EQ(empty_parts->search(), "");
  EXPECT_EQ(empty_parts->href(), "https://gw.example/?#") << "an empty query still serialises";
}

TEST(Url, ResolvesAgainstABase) {
  const auto base = parse_url("https://gw.example:8443/auth/sso/login?client=desktop#x");
  ASSERT_TRUE(base);
  struct Case {
    const char* input;
    const char* href;
  } cases[] = {
      {"/auth/sso/exchange", "https://gw.example:8443/auth/sso/exchange"},
      {"desktop-callback?torvane_auth_code=c", "https://gw.example:8443/auth/sso/desktop-callback?torvane_auth_code=c"},
      {"../../ok", "https://gw.example:8443/ok"},
      {"?client=web", "https://gw.example:8443/auth/sso/login?client=web"},
      {"#y", "https://gw.example:8443/auth/sso/login?client=desktop#y"},
      {"//other.example/p", "https://other.example/p"},
      {"http://127.0.0.1:5000/fail", "http://127.0.0.1:5000/fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse_url(c.input, &*base);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->href(), c.href);
  }
}

TEST(Url, DescribesWhyAnAddressIsRefused) {
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {"http://", "empty host"},
      {"https://user:pass@/auth/sso/login", "empty host"},
      {"http://:8080/", "empty host"},
      {"http://127.0.0.1:65536/", "invalid port number"},
      {"http://127.0.0.1:80a/", "invalid port number"},
      {"http://127.0.0.256/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://0x100000000/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://[::1.2.3]/", "invalid IPv6 address"},
      {"http://gw<example/", "invalid domain character"},
      {"http://gw%25example/", "invalid domain character"},
      {"sc://a b/", "invalid domain character"},
      {"https://xn--a.example/", "invalid international domain name"},
      {"https://a\u200Cb.example/", "invalid international domain name"},  // a lone joiner
      {"/auth/sso/login", "relative URL without a base"},
      {"gw.example/auth/sso/login", "relative URL without a base"},
      {"", "relative URL without a base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse_url(c.input);
    ASSERT_FALSE(url) << url->href();
    EXPECT_EQ(url.error(), c.error);
  }
}

TEST(Url, ANulByteInAHostIsRefusedAndNeverCutsIt) {
  using namespace std::string_literals;
  const std::string base_text = "https://gw.example/a/b";
  const auto base = parse_url(base_text);
  ASSERT_TRUE(base);
  struct Case {
    std::string input;
    bool relative;
  } cases[] = {
      {"http://127.0.0.1\0\u00E9/"s, false},                   // was http://127.0.0.1/
      {"https://xn--bcher-kva\0garbage.example/"s, false},     // was https://xn--bcher-kva.example/
      {"https://b\u00FCcher\0.example/"s, false},              // was https://xn--bcher-kva.example/
      {"http://127.0.0.1%00%C3%A9/"s, false},                  // decoded to the first one
      {"https://xn--bcher-kva%00x.example/"s, false},
      {"http://a\0b.example/"s, false},                        // an ASCII label
      {"//127.0.0.1\0\u00E9/x"s, true},
      {"https://gw.example\0\u00E9/"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse_url(c.input, c.relative ? &*base : nullptr);
    ASSERT_FALSE(url) << url->href();
    EXPECT_EQ(url.error(), "invalid domain character");
  }
}

TEST(Url, RefusesATextOf4GiBBeforeReadingIt) {
  // The text lies in memory that cannot be read: the parser must judge the size first.
  constexpr std::size_t size = std::size_t{1} << 32;
  void* memory = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  const auto url = parse_url(std::string_view(static_cast<const char*>(memory), size));
  munmap(memory, size);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "URLs more than 4 GB are not supported");
}

TEST(Url, NeedsABaseWithAListPathForRelativeText) {
  const auto opaque = parse_url("mailto:someone@example.com");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->opaque_path);
  const auto relative = parse_url("other", &*opaque);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "relative URL without a base");
  const auto fragment = parse_url("#f", &*opaque);
  ASSERT_TRUE(fragment) << fragment.error();
  EXPECT_EQ(fragment->href(), "mailto:someone@example.com#f");
}

TEST(FormPairs, DecodesInOrderLikeABrowser) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* query;
    Pairs pairs;
  } cases[] = {
      {"", {}},
      {"&&", {}},
      {"a=1&&b=2&c", {{"a", "1"}, {"b", "2"}, {"c", ""}}},
      {"code=a+b&code=a%2Bb", {{"code", "a b"}, {"code", "a+b"}}},
      {"=v&k==x", {{"", "v"}, {"k", "=x"}}},
      {"k=%zz%4", {{"k", "%zz%4"}}},
      {"acc%65ssToken=t", {{"accessToken", "t"}}},
      {"k=%FF%C3%A9", {{"k", "\xEF\xBF\xBD\xC3\xA9"}}},
      {"k=%00", {{"k", std::string(1, '\0')}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(parse_form_pairs(c.query), c.pairs);
  }
}

}  // namespace
