// Reading one parameter by key and kind, with the texts the page receives.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "app/dispatch/args.hpp"

namespace torvane::app {
namespace {

using shell::InvokeArgs;

// Reads `key` of kind `kind` from `args` and renders the outcome: the value
// as compact JSON ("none" for an absent optional), or "error: <text>".
std::string read(const std::string& kind, const InvokeArgs& args, const std::string& key = "k") {
  const std::string command = "cmd";
  ArgReader r(command, args);
  auto render = [](const auto& result, auto to_text) -> std::string {
    if (!result) return "error: " + result.error();
    return to_text(result.value());
  };
  auto opt = [](auto to_json) {
    return [to_json](const auto& v) -> std::string { return v ? to_compact(to_json(*v)) : "none"; };
  };
  auto id = [](const auto& v) { return json(v); };
  if (kind == "string") return render(r.string(key), [](const std::string& s) { return to_compact(json(s)); });
  if (kind == "optional string") return render(r.optional_string(key), opt(id));
  if (kind == "boolean") return render(r.boolean(key), [](bool b) { return to_compact(json(b)); });
  if (kind == "optional count") return render(r.optional_count(key), opt(id));
  if (kind == "optional value") return render(r.optional_value(key), opt(id));
  if (kind == "optional grant")
    return render(r.optional_grant(key), opt([](const auto& g) { return json(g.token); }));
  ADD_FAILURE() << "unknown kind " << kind;
  return {};
}

InvokeArgs args_of(const char* text) { return InvokeArgs{json::parse(text)}; }

struct Case {
  const char* kind;
  const char* args;  // JSON text of the whole arguments
  const char* outcome;
};

class ArgKinds : public ::testing::TestWithParam<Case> {};

TEST_P(ArgKinds, Outcome) {
  const auto& c = GetParam();
  EXPECT_EQ(read(c.kind, args_of(c.args)), c.outcome) << c.kind << " " << c.args;
}

constexpr const char* kWrap = "error: invalid args `k` for command `cmd`: ";
std::string wrapped(const std::string& inner) { return kWrap + inner; }
const std::string kMissing = wrapped("command cmd missing required key k");

INSTANTIATE_TEST_SUITE_P(
    String, ArgKinds,
    ::testing::ValuesIn(std::vector<Case>{
        {"string", R"({"k":"  a b "})", R"("  a b ")"},
        {"string", R"({"k":""})", R"("")"},
        {"string", R"({})", kMissing.c_str()},
        {"string", R"({"K":"x"})", kMissing.c_str()},
        {"string", R"({"k":null})", "error: invalid args `k` for command `cmd`: invalid type: null, expected a string"},
        {"string", R"({"k":true})",
         "error: invalid args `k` for command `cmd`: invalid type: boolean `true`, expected a string"},
        {"string", R"({"k":12})",
         "error: invalid args `k` for command `cmd`: invalid type: integer `12`, expected a string"},
        {"string", R"({"k":[]})", "error: invalid args `k` for command `cmd`: invalid type: sequence, expected a string"},
        {"string", R"({"k":{}})", "error: invalid args `k` for command `cmd`: invalid type: map, expected a string"},
        {"optional string", R"({})", "none"},
        {"optional string", R"({"k":null})", "none"},
        {"optional string", R"({"k":"x"})", R"("x")"},
        {"optional string", R"({"k":1.5})",
         "error: invalid args `k` for command `cmd`: invalid type: floating point `1.5`, expected a string"},
        {"boolean", R"({"k":false})", "false"},
        {"boolean", R"({})", kMissing.c_str()},
        {"boolean", R"({"k":null})", "error: invalid args `k` for command `cmd`: invalid type: null, expected a boolean"},
        {"boolean", R"({"k":"true"})",
         "error: invalid args `k` for command `cmd`: invalid type: string \"true\", expected a boolean"},
        {"boolean", R"({"k":1})",
         "error: invalid args `k` for command `cmd`: invalid type: integer `1`, expected a boolean"},
    }));

INSTANTIATE_TEST_SUITE_P(
    Count, ArgKinds,
    ::testing::ValuesIn(std::vector<Case>{
        {"optional count", R"({})", "none"},
        {"optional count", R"({"k":null})", "none"},
        {"optional count", R"({"k":0})", "0"},
        {"optional count", R"({"k":18446744073709551615})", "18446744073709551615"},
        {"optional count", R"({"k":-1})", "error: invalid args `k` for command `cmd`: invalid value: integer `-1`, expected usize"},
        {"optional count", R"({"k":-9223372036854775808})",
         "error: invalid args `k` for command `cmd`: invalid value: integer `-9223372036854775808`, expected usize"},
        {"optional count", R"({"k":2.5})",
         "error: invalid args `k` for command `cmd`: invalid type: floating point `2.5`, expected usize"},
        {"optional count", R"({"k":3.0})",
         "error: invalid args `k` for command `cmd`: invalid type: floating point `3.0`, expected usize"},
        {"optional count", R"({"k":"5"})",
         "error: invalid args `k` for command `cmd`: invalid type: string \"5\", expected usize"},
        {"optional count", R"({"k":true})",
         "error: invalid args `k` for command `cmd`: invalid type: boolean `true`, expected usize"},
        {"optional count", R"({"k":[1]})", "error: invalid args `k` for command `cmd`: invalid type: sequence, expected usize"},
    }));

INSTANTIATE_TEST_SUITE_P(
    ValueAndGrant, ArgKinds,
    ::testing::ValuesIn(std::vector<Case>{
        {"optional value", R"({})", "none"},
        {"optional value", R"({"k":null})", "none"},
        {"optional value", R"({"k":0})", "0"},
        {"optional value", R"({"k":false})", "false"},
        {"optional value", R"({"k":{"b":[1,{"c":null}]}})", R"({"b":[1,{"c":null}]})"},
        {"optional grant", R"({})", "none"},
        {"optional grant", R"({"k":null})", "none"},
        {"optional grant",
         R"({"k":{"tenantId":"","userId":"u","token":"tk","expiresAt":"e","proxyBaseUrl":"p","models":[],"platform":{}}})",
         R"("tk")"},
        {"optional grant", R"({"k":["","u","tk","e","p",[],{}]})", R"("tk")"},
        {"optional grant", R"({"k":{"tenantId":"","userId":"u"}})",
         "error: invalid args `k` for command `cmd`: missing field `token`"},
        {"optional grant", R"({"k":"grant"})",
         "error: invalid args `k` for command `cmd`: invalid type: string \"grant\", expected struct StoredPlatformGrant"},
        {"optional grant", R"({"k":{"tenantId":7}})",
         "error: invalid args `k` for command `cmd`: invalid type: integer `7`, expected a string"},
    }));

TEST(ArgReader, NonObjectArgumentsCountAsAnObjectWithoutKeys) {
  for (const char* whole : {"null", "[]", R"(["k"])", R"("k")", "7", "true"}) {
    EXPECT_EQ(read("string", args_of(whole)), kMissing) << whole;
    EXPECT_EQ(read("boolean", args_of(whole)), kMissing) << whole;
    EXPECT_EQ(read("optional string", args_of(whole)), "none") << whole;
    EXPECT_EQ(read("optional count", args_of(whole)), "none") << whole;
    EXPECT_EQ(read("optional value", args_of(whole)), "none") << whole;
    EXPECT_EQ(read("optional grant", args_of(whole)), "none") << whole;
  }
}

TEST(ArgReader, BytePayloadFailsEveryKindOptionalOnesIncluded) {
  InvokeArgs bytes{std::vector<std::uint8_t>{'{', '}'}};
  const std::string expected = wrapped("command cmd expected a value for key k but the IPC call used a bytes payload");
  for (const char* kind :
       {"string", "optional string", "boolean", "optional count", "optional value", "optional grant"})
    EXPECT_EQ(read(kind, bytes), expected) << kind;
  // An empty byte body is still a byte body.
  EXPECT_EQ(read("optional string", InvokeArgs{std::vector<std::uint8_t>{}}), expected);
}

TEST(ArgReader, CountBuiltInCodeAsSignedNonNegativeIsAccepted) {
  json built = json::object();
  built["k"] = static_cast<std::int64_t>(7);
  ASSERT_TRUE(built["k"].is_number_integer() && !built["k"].is_number_unsigned());
  EXPECT_EQ(read("optional count", InvokeArgs{built}), "7");
}

TEST(ArgReader, CountBeyondSixtyFourBitsIsAFloatingPointTypeError) {
  auto out = read("optional count", args_of(R"({"k":18446744073709551616})"));
  EXPECT_EQ(out.rfind(wrapped("invalid type: floating point `1.8446744073709552e"), 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 17), "`, expected usize") << out;
}

TEST(ArgReader, KeyIsMatchedExactly) {
  EXPECT_EQ(read("string", args_of(R"({"session_id":"x"})"), "sessionId"),
            "error: invalid args `sessionId` for command `cmd`: command cmd missing required key sessionId");
  EXPECT_EQ(read("optional string", args_of(R"({"sessionid":"x","sessionId ":"y"})"), "sessionId"), "none");
}

}  // namespace
}  // namespace torvane::app
