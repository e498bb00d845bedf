// The code exchange against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "cloud_auth/exchange.hpp"
#include "unit/cloud_auth/scripted_server.hpp"

namespace torvane::cloud_auth {
namespace {

using namespace std::chrono_literals;
using testing::json_reply;
using testing::ScriptedReply;
using testing::ScriptedServer;

struct ExchangeCase {
  const char* name;
  ScriptedReply reply;
  // Either tokens (access, refresh or "", lifetime) or an error text.
  const char* access = nullptr;
  const char* refresh = "";
  std::optional<std::uint64_t> lifetime;
  const char* error = nullptr;
};

ExchangeCase tokens_case(const char* name, ScriptedReply reply, const char* access, const char* refresh = "",
                         std::optional<std::uint64_t> lifetime = std::nullopt) {
  return {name, std::move(reply), access, refresh, lifetime, nullptr};
}
ExchangeCase error_case(const char* name, ScriptedReply reply, const char* error) {
  return {name, std::move(reply), nullptr, "", std::nullopt, error};
}

class ExchangeReplies : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeReplies, GiveTokensOrTheErrorText) {
  const auto& c = GetParam();
  ScriptedServer gateway;
  gateway.push(c.reply);
  auto tokens = exchange_auth_code(gateway.origin(), "one-time code");
  if (c.error) {
    ASSERT_FALSE(tokens.ok()) << to_compact(to_json(tokens.value()));
    EXPECT_EQ(tokens.error(), c.error);
    return;
  }
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->access_token, c.access);
  EXPECT_EQ(tokens->refresh_token.value_or(""), c.refresh);
  EXPECT_EQ(tokens->expires_in, c.lifetime);
}

INSTANTIATE_TEST_SUITE_P(
    Gateway, ExchangeReplies,
    ::testing::Values(
        tokens_case("all_three", json_reply("200 OK", R"({"accessToken":"at","refreshToken":"rt","expiresIn":3600})"),
                    "at", "rt", 3600),
        tokens_case("access_only", json_reply("200 OK", R"({"accessToken":"at"})"), "at"),
        tokens_case("created_counts_as_success", json_reply("201 Created", R"({"accessToken":"at"})"), "at"),
        tokens_case("largest_lifetime",
                    json_reply("200 OK", R"({"accessToken":"at","expiresIn":18446744073709551615})"), "at", "",
                    18446744073709551615ull),
        tokens_case("unusable_extras",
                    json_reply("200 OK", R"({"accessToken":"at","refreshToken":"","expiresIn":1.5,"error":"x"})"),
                    "at"),
        tokens_case("negative_lifetime",
                    json_reply("200 OK", R"({"accessToken":"at","refreshToken":7,"expiresIn":-1})"), "at"),
        tokens_case("lifetime_as_text", json_reply("200 OK", R"({"accessToken":"at","expiresIn":"3600"})"), "at"),
        tokens_case("exponent_lifetime", json_reply("200 OK", R"({"accessToken":"at","expiresIn":1e3})"), "at"),
        error_case("empty_access_token", json_reply("200 OK", R"({"accessToken":""})"),
                   "Gateway did not return an access token"),
        error_case("only_an_error", json_reply("200 OK", R"({"error":"denied"})"),
                   "Gateway did not return an access token"),
        error_case("array_reply", json_reply("200 OK", R"(["at"])"), "Gateway did not return an access token"),
        error_case("error_text", json_reply("400 Bad Request", R"({"error":"code expired","accessToken":"at"})"),
                   "code expired"),
        error_case("empty_error_text", json_reply("401 Unauthorized", R"({"error":""})"), ""),
        error_case("numeric_error", json_reply("500 Internal Server Error", R"({"error":5})"),
                   "Desktop SSO exchange failed"),
        error_case("no_error_member", json_reply("403 Forbidden", R"({"message":"no"})"),
                   "Desktop SSO exchange failed"),
        error_case("redirect_is_not_followed",
                   {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 2\r\nConnection: close", "{}"},
                   "Desktop SSO exchange failed"),
        error_case("html_error_page", json_reply("502 Bad Gateway", "<html>bad</html>"),
                   "Invalid exchange response: parse error at line 1, column 1: syntax error while parsing value - "
                   "invalid literal"),
        error_case("empty_body", json_reply("200 OK", ""),
                   "Invalid exchange response: parse error at line 1, column 1: syntax error while parsing value - "
                   "unexpected end of input; expected '[', '{', or a literal")),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Exchange, PostsTheCodeAsCompactJsonToTheExchangeRoute) {
  ScriptedServer gateway;
  gateway.push(json_reply("200 OK", R"({"accessToken":"at"})"));
  ASSERT_TRUE(exchange_auth_code(gateway.origin(), "c+d \"e\"").ok());
  auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& head = requests[0].head;
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /auth/sso/exchange HTTP/1.1");
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nAccept: application/json"), std::string::npos) << head;
  EXPECT_EQ(requests[0].body, R"({"client":"desktop","code":"c+d \"e\""})");
}

TEST(Exchange, NoGatewayFailsBeforeTheReply) {
  std::string origin;
  {
    ScriptedServer gone;
    origin = gone.origin();
  }
  auto tokens = exchange_auth_code(origin, "c");
  ASSERT_FALSE(tokens.ok());
  EXPECT_EQ(tokens.error().rfind("Desktop SSO exchange failed: ", 0), 0u) << tokens.error();
}

TEST(Exchange, TimeLimitFailsTheRequestOrTheReplyDependingOnTheHead) {
  struct Case {
    std::chrono::milliseconds ScriptedReply::*pause;
    const char* prefix;
  };
  for (auto [pause, prefix] : {Case{&ScriptedReply::before_head, "Desktop SSO exchange failed: "},
                               Case{&ScriptedReply::before_body, "Invalid exchange response: "}}) {
    ScriptedServer gateway;
    auto slow = json_reply("200 OK", R"({"accessToken":"at"})");
    slow.*pause = 1500ms;
    gateway.push(slow);
    auto tokens = exchange_auth_code(gateway.origin(), "c", 300ms);
    ASSERT_FALSE(tokens.ok());
    EXPECT_EQ(tokens.error().rfind(prefix, 0), 0u) << tokens.error();
    EXPECT_NE(tokens.error().find("timed out"), std::string::npos) << tokens.error();
  }
}

}  // namespace
}  // namespace torvane::cloud_auth
