// The sign-in's address rules, as tables of addresses and what each rule says.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "cloud_auth/address_rules.hpp"

namespace torvane::cloud_auth {
namespace {

base::Url url(std::string_view text) {
  auto parsed = base::parse_url(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << parsed.error();
  return parsed.ok() ? parsed.value() : base::Url{};
}

constexpr const char* kRefused = "Login URL must be the gateway /auth/sso/login route over HTTPS";

struct LoginCase {
  const char* input;
  const char* accepted_href;  // nullptr when refused
  const char* error = nullptr;
};

TEST(LoginAddress, AcceptedAndRefusedForms) {
  const LoginCase cases[] = {
      {"https://gw.example.com/auth/sso/login", "https://gw.example.com/auth/sso/login"},
      {"https://gw.example.com/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback#f",
       "https://gw.example.com/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback#f"},
      {"HTTPS://GW.Example.com:443/auth/sso/login", "https://gw.example.com/auth/sso/login"},
      {"http://localhost:3000/auth/sso/login", "http://localhost:3000/auth/sso/login"},
      {"http://[::1]:8080/auth/sso/login", "http://[::1]:8080/auth/sso/login"},
      {"http://127.1/auth/sso/login", "http://127.0.0.1/auth/sso/login"},
      {"http://user:pw@127.0.0.1:9/auth/sso/login", "http://user:pw@127.0.0.1:9/auth/sso/login"},
      {"https://gw.example.com/auth/sso/login/", nullptr, kRefused},
      {"https://gw.example.com/Auth/sso/login", nullptr, kRefused},
      {"https://gw.example.com/auth/sso/%6Cogin", nullptr, kRefused},
      {"http://gw.example.com/auth/sso/login", nullptr, kRefused},
      {"http://127.0.0.2/auth/sso/login", nullptr, kRefused},
      {"ftp://gw.example.com/auth/sso/login", nullptr, kRefused},
      {"torvane://localhost/auth/sso/login", nullptr, kRefused},
      {"/auth/sso/login", nullptr, "Invalid login URL: relative URL without a base"},
      {"https:///auth/sso/login", nullptr, kRefused},  // the host is "auth"
      {"https://:443/auth/sso/login", nullptr, "Invalid login URL: empty host"},
      {"https://gw.example.com:99999/auth/sso/login", nullptr, "Invalid login URL: invalid port number"},
      {"https://1.2.3.400/auth/sso/login", nullptr, "Invalid login URL: invalid IPv4 address"},
      {"https://[1::2::3]/auth/sso/login", nullptr, "Invalid login URL: invalid IPv6 address"},
      {"https://gw<x>.com/auth/sso/login", nullptr, "Invalid login URL: invalid domain character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto login = validate_login_url(c.input);
    if (c.accepted_href) {
      ASSERT_TRUE(login.ok()) << login.error();
      EXPECT_EQ(login->href(), c.accepted_href);
    } else {
      ASSERT_FALSE(login.ok()) << login->href();
      EXPECT_EQ(login.error(), c.error);
    }
  }
}

TEST(GatewayOrigin, SchemeHostAndPortOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://gw.example.com/auth/sso/login?client=desktop#x", "https://gw.example.com"},
      {"https://gw.example.com:443/auth/sso/login", "https://gw.example.com"},
      {"https://gw.example.com:8443/auth/sso/login", "https://gw.example.com:8443"},
      {"http://127.0.0.1:8080/auth/sso/login?q=1", "http://127.0.0.1:8080"},
      {"http://user:secret@localhost:3000/auth/sso/login", "http://localhost:3000"},
      {"http://[::1]/auth/sso/login", "http://[::1]"},
  };
  for (const auto& [login, origin] : cases) {
    auto got = gateway_origin(url(login));
    ASSERT_TRUE(got.ok()) << login << ": " << got.error();
    EXPECT_EQ(*got, origin) << login;
  }
}

TEST(LoopbackResultAddress, OnlyPlainHttpOnTheReceiversPortAndPath) {
  const std::tuple<const char*, std::uint16_t, bool> cases[] = {
      {"http://127.0.0.1:5000/ok?accessToken=a", 5000, true},
      {"http://localhost:5000/fail", 5000, true},
      {"http://[::1]:5000/ok#frag", 5000, true},
      {"http://user:pw@127.0.0.1:5000/ok", 5000, true},
      {"http://127.0.0.1/ok", 80, true},
      {"http://127.0.0.1/ok", 5000, false},
      {"http://127.0.0.1:5001/ok", 5000, false},
      {"https://127.0.0.1:5000/ok", 5000, false},
      {"http://127.0.0.1:5000/ok/", 5000, false},
      {"http://127.0.0.1:5000/OK", 5000, false},
      {"http://127.0.0.1:5000/", 5000, false},
      {"http://example.com:5000/ok", 5000, false},
  };
  for (const auto& [address, port, expected] : cases)
    EXPECT_EQ(is_loopback_result_url(url(address), port), expected) << address << " on " << port;
}

struct ReportCase {
  const char* address;
  // The tokens as the page gets them, or the error text.
  const char* tokens_json;
  const char* error = nullptr;
};

TEST(LoopbackResultAddress, WhatAReportCarries) {
  const ReportCase cases[] = {
      {"http://127.0.0.1:1/ok?accessToken=a&refreshToken=r&expiresIn=3600",
       R"({"accessToken":"a","refreshToken":"r","expiresIn":3600})"},
      {"http://127.0.0.1:1/ok?accessToken=a&accessToken=&accessToken=b", R"({"accessToken":"b"})"},
      {"http://127.0.0.1:1/ok?accessToken=a+b%2Bc", R"({"accessToken":"a b+c"})"},
      {"http://127.0.0.1:1/ok?accessToken=a&refreshToken=r&refreshToken=", R"({"accessToken":"a","refreshToken":"r"})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=3600&expiresIn=x", R"({"accessToken":"a"})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=x&expiresIn=7", R"({"accessToken":"a","expiresIn":7})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=%2B10", R"({"accessToken":"a","expiresIn":10})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=18446744073709551615",
       R"({"accessToken":"a","expiresIn":18446744073709551615})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=18446744073709551616", R"({"accessToken":"a"})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=-1", R"({"accessToken":"a"})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=%2B", R"({"accessToken":"a"})"},
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=+5", R"({"accessToken":"a"})"},  // '+' is a blank
      {"http://127.0.0.1:1/ok?accessToken=a&expiresIn=", R"({"accessToken":"a"})"},
      {"http://127.0.0.1:1/ok?accesstoken=a", nullptr, "Gateway did not return an access token"},
      {"http://127.0.0.1:1/ok?accessToken=", nullptr, "Gateway did not return an access token"},
      {"http://127.0.0.1:1/ok?error=denied", nullptr, "Gateway did not return an access token"},
      {"http://127.0.0.1:1/fail?error=denied+by%20user", nullptr, "denied by user"},
      {"http://127.0.0.1:1/fail?error=&error=later", nullptr, "Desktop SSO exchange failed"},
      {"http://127.0.0.1:1/fail", nullptr, "Desktop SSO exchange failed"},
      {"http://127.0.0.1:1/fail?accessToken=a", nullptr, "Desktop SSO exchange failed"},
      {"http://127.0.0.1:1/fail?error=%FF", nullptr, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto tokens = tokens_from_callback_url(url(c.address));
    if (c.tokens_json) {
      ASSERT_TRUE(tokens.ok()) << tokens.error();
      EXPECT_EQ(to_compact(to_json(*tokens)), c.tokens_json);
    } else {
      ASSERT_FALSE(tokens.ok());
      EXPECT_EQ(tokens.error(), c.error);
    }
  }
}

TEST(DesktopCallback, RecognisedAddressesAndTheirCode) {
  struct Case {
    const char* address;
    bool callback;
    const char* code;  // nullptr: none
  };
  const Case cases[] = {
      {"torvane://auth-callback", true, nullptr},
      {"torvane://auth-callback/done?torvane_auth_code=c1", true, "c1"},
      {"torvane://Auth-Callback?torvane_auth_code=c1", false, "c1"},
      {"torvane://other?torvane_auth_code=c1", false, "c1"},
      {"https://any.host:8443/auth/sso/desktop-callback///?torvane_auth_code=c1", true, "c1"},
      {"http://gw/__torvane/desktop-auth-callback?x=1&torvane_auth_code=a+b", true, "a b"},
      {"https://gw/auth/sso/desktop-callback?torvane_auth_code=a%2Bb", true, "a+b"},
      {"https://gw/auth/sso/desktop-callback", false, nullptr},
      {"https://gw/auth/sso/desktop-callback?torvane_auth_code=", false, nullptr},
      {"https://gw/auth/sso/desktop-callback?torvane_auth_code=&torvane_auth_code=late", false, nullptr},
      {"https://gw/auth/sso/desktop-callback?torvane_auth_code", false, nullptr},
      {"https://gw/auth/sso/Desktop-callback?torvane_auth_code=c", false, "c"},
      {"https://gw/auth/sso/desktop-callback/x?torvane_auth_code=c", false, "c"},
      {"https://gw/?torvane_auth_code=c", false, "c"},
      {"ftp://gw/auth/sso/desktop-callback?torvane_auth_code=c", false, "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    base::Url u = url(c.address);
    EXPECT_EQ(is_auth_callback_url(u), c.callback);
    auto code = find_auth_code(u);
    EXPECT_EQ(code.value_or("<none>"), c.code ? c.code : "<none>");
  }
}

TEST(RedactedAddress, ConfidentialAddressesLoseQueryAndFragment) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://gw.example.com/auth/sso/login?client=desktop#top",
       "https://gw.example.com/auth/sso/login?client=desktop#top"},
      {"https://gw.example.com/cb?code=secret#f", "https://gw.example.com/cb?[redacted]"},
      {"https://u:p@gw.example.com:8443/cb?x=1&id_token=t", "https://gw.example.com:8443/cb?[redacted]"},
      {"https://gw/auth/sso/desktop-callback?torvane_auth_code=c", "https://gw/auth/sso/desktop-callback?[redacted]"},
      {"https://gw/p?accessToken=", "https://gw/p?[redacted]"},
      {"https://gw/p?refreshToken", "https://gw/p?[redacted]"},
      {"http://127.0.0.1:5000/ok", "http://127.0.0.1:5000/ok?[redacted]"},
      {"http://localhost/fail?error=x#y", "http://localhost/fail?[redacted]"},
      {"http://[::1]:80/", "http://[::1]/?[redacted]"},
      {"torvane://auth-callback?code=1", "torvane://auth-callback?[redacted]"},
  };
  for (const auto& [address, written] : cases) EXPECT_EQ(redact_url_for_log(url(address)), written) << address;
}

}  // namespace
}  // namespace torvane::cloud_auth
