// The checks a grant must pass, one table of changes to a valid grant.
#include <functional>

#include "account_fixture.hpp"
#include "platform_session/grant_validation.hpp"

namespace torvane::platform_session {
namespace {

using account_testing::valid_grant;

// A fixed clock keeps the results independent of the day the tests run. Its half second lets the
// expiry cases test single milliseconds.
const auto kNow = *timeutil::parse_rfc3339("2030-06-01T12:00:00.500Z");

std::string token(std::string_view prefix, char sep, std::string tail) { return std::string(prefix) + sep + tail; }
std::string good_tail() { return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9"; }  // 43
// Replaces one character, so the length stays at 43 and only the set of allowed characters can
// fail. `at` must be below 43; 42 is the last place.
std::string tail_with(std::size_t at, char c) {
  auto t = good_tail();
  t[at] = c;
  return t;
}
// n copies of a letter that takes two bytes in UTF-8.
std::string two_byte_letters(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\xC3\xA9";
  return out;
}

struct Case {
  const char* name;
  // Edits a valid grant in place, so a failure can only come from what the case changed.
  std::function<void(StoredPlatformGrant&)> change;
  const char* error;  // nullptr: the grant passes
};

// The tenant may be empty but the user may not; either may have up to 512 bytes.
const char* kIdentity = "Invalid platform account identity";
// A token has 4 bytes of prefix, '_' and 43 more, 48 in all. The tail takes letters, digits, '-'
// and '_', so '+', '/' and '=' from ordinary base64 are refused.
const char* kToken = "Invalid platform session token";
const char* kProxy = "Invalid platform proxy URL";
// The text is not a usable time: a date without an offset fails here, though a blank in place of
// the T is accepted.
const char* kExpiry = "Invalid platform session expiry";
// The expiry must be later than now in whole milliseconds. 12:00:00.500999 is cut to .500, equals
// kNow and has expired, while .501 passes. Offsets are applied first: 11:00:01-01:00 is 12:00:01
// UTC, half a second ahead, and 13:00:00+01:00 is 12:00:00 UTC, half a second behind.
const char* kExpired = "Platform session is already expired";
// The list must have 1 to 512 entries. What they hold is not checked, so 512 nulls pass.
const char* kModels = "Invalid platform model list";
// Any object will do, even an empty one; an array or null will not.
const char* kPlatform = "Invalid platform entitlements";

std::string upper(std::string_view s) {
  std::string out(s);
  // Small ASCII letters lie 32 above their capitals; other bytes stay as they are, whatever the
  // locale.
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<Case>& cases() {
  // The lambdas run long after this function has returned, so they capture the prefix by value.
  auto p = platform_token_prefix();
  static const std::vector<Case> all{
      {"valid", [](auto&) {}, nullptr},
      {"empty_tenant", [](auto& g) { g.tenant_id = ""; }, nullptr},
      {"tenant_512_bytes", [](auto& g) { g.tenant_id = std::string(512, 't'); }, nullptr},
      {"tenant_513_bytes", [](auto& g) { g.tenant_id = std::string(513, 't'); }, kIdentity},
      // Lengths count bytes: 256 two-byte letters are 512 bytes, 257 are 514.
      {"user_512_bytes_utf8", [](auto& g) { g.user_id = two_byte_letters(256); }, nullptr},
      {"user_514_bytes_utf8", [](auto& g) { g.user_id = two_byte_letters(257); }, kIdentity},
      {"empty_user", [](auto& g) { g.user_id = ""; }, kIdentity},
      {"user_513_bytes", [](auto& g) { g.user_id = std::string(513, 'u'); }, kIdentity},
      {"token_ok", [p](auto& g) { g.token = token(p, '_', good_tail()); }, nullptr},
      {"token_47_bytes", [p](auto& g) { g.token = token(p, '_', good_tail().substr(1)); }, kToken},
      {"token_49_bytes", [p](auto& g) { g.token = token(p, '_', good_tail() + "x"); }, kToken},
      {"token_plus", [p](auto& g) { g.token = token(p, '_', tail_with(5, '+')); }, kToken},
      {"token_slash", [p](auto& g) { g.token = token(p, '_', tail_with(42, '/')); }, kToken},
      {"token_padding", [p](auto& g) { g.token = token(p, '_', tail_with(42, '=')); }, kToken},
      {"token_prefix_capitals", [p](auto& g) { g.token = token(upper(p), '_', good_tail()); }, kToken},
      {"token_other_prefix", [p](auto& g) { g.token = token(p == "abcd" ? "abce" : "abcd", '_', good_tail()); },
       kToken},
      {"token_dash_fifth", [p](auto& g) { g.token = token(p, '-', good_tail()); }, kToken},
      {"proxy_https_only_scheme", [](auto& g) { g.proxy_base_url = "https://"; }, nullptr},
      {"proxy_7_bytes", [](auto& g) { g.proxy_base_url = "https:/"; }, kProxy},
      {"proxy_2048_bytes", [](auto& g) { g.proxy_base_url = "https://" + std::string(2040, 'a'); }, nullptr},
      {"proxy_2049_bytes", [](auto& g) { g.proxy_base_url = "https://" + std::string(2041, 'a'); }, kProxy},
      {"proxy_http_localhost_port_path", [](auto& g) { g.proxy_base_url = "http://localhost:8080/v1"; }, nullptr},
      {"proxy_http_127_port_path", [](auto& g) { g.proxy_base_url = "http://127.0.0.1:9/x"; }, nullptr},
      {"proxy_http_ipv6_loopback", [](auto& g) { g.proxy_base_url = "http://[::1]:443/p"; }, nullptr},
      {"proxy_http_127_alone", [](auto& g) { g.proxy_base_url = "http://127.0.0.1"; }, nullptr},
      {"proxy_http_localhost_query", [](auto& g) { g.proxy_base_url = "http://localhost?x"; }, nullptr},
      {"proxy_http_localhost_fragment", [](auto& g) { g.proxy_base_url = "http://localhost#x"; }, nullptr},
      {"proxy_http_localhost_label", [](auto& g) { g.proxy_base_url = "http://localhost.evil.com/"; }, kProxy},
      {"proxy_http_127_longer", [](auto& g) { g.proxy_base_url = "http://127.0.0.12/"; }, kProxy},
      {"proxy_http_other_host", [](auto& g) { g.proxy_base_url = "http://example.com/"; }, kProxy},
      {"proxy_scheme_capitals", [](auto& g) { g.proxy_base_url = "HTTPS://example.com/"; }, kProxy},
      {"proxy_other_scheme", [](auto& g) { g.proxy_base_url = "ftp://example.com/"; }, kProxy},
      {"expiry_not_a_date", [](auto& g) { g.expires_at = "tomorrow"; }, kExpiry},
      {"expiry_without_offset", [](auto& g) { g.expires_at = "2031-01-01T00:00:00"; }, kExpiry},
      {"expiry_blank_for_t", [](auto& g) { g.expires_at = "2031-01-01 00:00:00Z"; }, nullptr},
      {"expiry_offset_applied_future", [](auto& g) { g.expires_at = "2030-06-01T11:00:01-01:00"; }, nullptr},
      {"expiry_offset_applied_past", [](auto& g) { g.expires_at = "2030-06-01T13:00:00+01:00"; }, kExpired},
      {"expiry_same_millisecond", [](auto& g) { g.expires_at = "2030-06-01T12:00:00.500999Z"; }, kExpired},
      {"expiry_next_millisecond", [](auto& g) { g.expires_at = "2030-06-01T12:00:00.501Z"; }, nullptr},
      {"expiry_earlier", [](auto& g) { g.expires_at = "2020-01-01T00:00:00Z"; }, kExpired},
      // Far from now both ways, and on both sides of the 1677-2262 range of the nanosecond clock once used here.
      {"expiry_year_9999_never", [](auto& g) { g.expires_at = "9999-12-31T23:59:59Z"; }, nullptr},
      {"expiry_year_2262_inside_the_old_clock", [](auto& g) { g.expires_at = "2262-04-11T23:47:16.854Z"; },
       nullptr},
      {"expiry_year_2262_past_the_old_clock", [](auto& g) { g.expires_at = "2262-04-11T23:47:16.855Z"; }, nullptr},
      {"expiry_year_1677_inside_the_old_clock", [](auto& g) { g.expires_at = "1677-09-21T00:12:43.146Z"; },
       kExpired},
      {"expiry_year_1677_before_the_old_clock", [](auto& g) { g.expires_at = "1677-09-21T00:12:43.145Z"; }, kExpired},
      {"expiry_year_1600", [](auto& g) { g.expires_at = "1600-01-01T00:00:00Z"; }, kExpired},
      {"expiry_year_0001", [](auto& g) { g.expires_at = "0001-01-01T00:00:00Z"; }, kExpired},
      {"expiry_year_0001_offset_into_year_0", [](auto& g) { g.expires_at = "0001-01-01T00:00:00+01:00"; }, kExpired},
      {"models_empty", [](auto& g) { g.models.clear(); }, kModels},
      {"models_512_nulls", [](auto& g) { g.models.assign(512, json(nullptr)); }, nullptr},
      {"models_513", [](auto& g) { g.models.assign(513, json("m")); }, kModels},
      {"platform_empty_object", [](auto& g) { g.platform = json::object(); }, nullptr},
      {"platform_array", [](auto& g) { g.platform = json::array(); }, kPlatform},
      {"platform_null", [](auto& g) { g.platform = nullptr; }, kPlatform},
      // Several faults: only the first in rule order is reported.
      {"identity_before_token",
       [](auto& g) {
         // Identity, token and model list are all wrong here, and only the identity is reported.
         g.user_id = "";
         g.token = "x";
         g.models.clear();
       },
       kIdentity},
      {"proxy_before_expiry",
       [](auto& g) {
         g.proxy_base_url = "x";
         g.expires_at = "x";
       },
       kProxy},
      {"expired_before_models",
       [](auto& g) {
         // The time is readable but past, so this places the expired check, and not just the
         // format check, ahead of the model list.
         g.expires_at = "2020-01-01T00:00:00Z";
         g.models.clear();
       },
       kExpired},
      {"models_before_platform",
       [](auto& g) {
         g.models.clear();
         g.platform = nullptr;
       },
       kModels},
  };
  return all;
}

class GrantValidation : public ::testing::TestWithParam<Case> {};

TEST_P(GrantValidation, FirstFailingRule) {
  auto grant = valid_grant();
  // Still after kNow, so the grant passes until the case changes it.
  grant.expires_at = "2031-01-01T00:00:00Z";
  GetParam().change(grant);
  auto status = validate_platform_grant(grant, kNow);
  // Without an expected error the grant must pass; otherwise the whole message has to match, which
  // also shows which rule came first.
  if (GetParam().error) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), GetParam().error);
  } else {
    EXPECT_TRUE(status) << status.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, GrantValidation, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The token cases rely on this shape: four letters give the total of 48 bytes, and a prefix
// without small letters would be left unchanged by upper(), making the capitals case a valid
// token.
TEST(PlatformTokenPrefix, IsFourLowerCaseLetters) {
  auto p = platform_token_prefix();
  ASSERT_EQ(p.size(), 4u);
  for (char c : p) EXPECT_TRUE(c >= 'a' && c <= 'z') << p;
}

}  // namespace
}  // namespace torvane::platform_session
