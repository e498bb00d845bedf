// The platform grant record: both readers and the writer.
#include <gtest/gtest.h>

#include "platform_session/grant.hpp"

namespace torvane::platform_session {
namespace {

// A record with all seven fields filled. models mixes a string with an object and platform nests
// an array, so a reader that expected one fixed shape there would fail.
json full_grant() {
  return json::parse(R"({"tenantId":"t","userId":"u","token":"tok","expiresAt":"2030-01-01T00:00:00Z",
    "proxyBaseUrl":"https://p","models":["m1",{"id":2}],"platform":{"z":1,"a":[true]}})");
}

TEST(GrantFromJson, ReadsObjectAndIgnoresUnknownKeys) {
  json v = full_grant();
  v["extra"] = 5;
  auto g = grant_from_json(v);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->tenant_id, "t");
  EXPECT_EQ(g->user_id, "u");
  EXPECT_EQ(g->token, "tok");
  EXPECT_EQ(g->expires_at, "2030-01-01T00:00:00Z");
  EXPECT_EQ(g->proxy_base_url, "https://p");
  ASSERT_EQ(g->models.size(), 2u);
  EXPECT_EQ(g->models[1], json::parse(R"({"id":2})"));
  EXPECT_EQ(g->platform, json::parse(R"({"a":[true],"z":1})"));
}

// In the array form the position alone names the field. A null in the seventh place counts as a
// given platform value, not a missing one, and "x" passes as expiresAt because that field is kept
// as plain text.
TEST(GrantFromJson, ArrayOfSevenValuesInFieldOrder) {
  auto arr = json::parse(R"(["t","u","tok","x","https://p",[],null])");
  auto g = grant_from_json(arr);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->token, "tok");
  EXPECT_TRUE(g->models.empty());
  EXPECT_TRUE(g->platform.is_null());
}

// One refused input and its full error text. The name becomes part of the test's name, so it must
// be unique and hold just letters, digits and underscores; the input must be valid JSON, since
// json::parse runs on it before the reader does.
struct ErrorCase {
  const char* name;
  const char* input;
  const char* error;
};

class GrantFromJsonErrors : public ::testing::TestWithParam<ErrorCase> {};

// The whole text is compared: this reader gets a parsed value, so its errors carry no line or
// column, unlike those of grant_from_text.
TEST_P(GrantFromJsonErrors, ReaderText) {
  auto g = grant_from_json(json::parse(GetParam().input));
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), GetParam().error);
}

// The cases also fix which error wins. {"tenantId":null} lacks six fields, yet the wrong type is
// reported, so types are checked before missing fields. In the array form ["t","u"] fails on its
// length 2, while ["t",1] fails on the element 1 first.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrantFromJsonErrors,
    ::testing::Values(
        ErrorCase{"empty_object", "{}", "missing field `tenantId`"},
        // Missing fields are reported in field order, whatever the key order.
        ErrorCase{"missing_token", R"({"tenantId":"t","userId":"u","expiresAt":"e","proxyBaseUrl":"p",
          "models":[],"platform":{}})", "missing field `token`"},
        ErrorCase{"missing_platform", R"({"tenantId":"t","userId":"u","token":"k","expiresAt":"e",
          "proxyBaseUrl":"p","models":[]})", "missing field `platform`"},
        ErrorCase{"null_string_field", R"({"tenantId":null})", "invalid type: null, expected a string"},
        ErrorCase{"number_string_field", R"({"userId":5})", "invalid type: integer `5`, expected a string"},
        ErrorCase{"models_object", R"({"models":{}})", "invalid type: map, expected a sequence"},
        ErrorCase{"models_string", R"({"models":"m"})", "invalid type: string \"m\", expected a sequence"},
        ErrorCase{"whole_null", "null", "invalid type: null, expected struct StoredPlatformGrant"},
        ErrorCase{"whole_string", R"("g")", "invalid type: string \"g\", expected struct StoredPlatformGrant"},
        ErrorCase{"whole_number", "5", "invalid type: integer `5`, expected struct StoredPlatformGrant"},
        ErrorCase{"whole_bool", "false", "invalid type: boolean `false`, expected struct StoredPlatformGrant"},
        ErrorCase{"empty_array", "[]", "invalid length 0, expected struct StoredPlatformGrant with 7 elements"},
        ErrorCase{"short_array", R"(["t","u"])",
                  "invalid length 2, expected struct StoredPlatformGrant with 7 elements"},
        // Element types are checked before the length runs out.
        ErrorCase{"short_array_bad_element", R"(["t",1])", "invalid type: integer `1`, expected a string"},
        ErrorCase{"long_array", R"(["t","u","k","e","p",[],{},1])",
                  "invalid length 8, expected fewer elements in array"},
        ErrorCase{"array_models_wrong", R"(["t","u","k","e","p",{},{}])",
                  "invalid type: map, expected a sequence"}),
    [](const auto& info) { return std::string(info.param.name); });

// The indented dump spreads the record over several lines, so this also covers white space between
// the tokens.
TEST(GrantFromText, AgreesWithTheValueReader) {
  auto text = full_grant().dump(2);
  auto g = grant_from_text(text);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(*g, *grant_from_json(full_grant()));
}

TEST(GrantFromText, TrailingWhiteSpaceOnlyIsAccepted) {
  EXPECT_TRUE(grant_from_text(full_grant().dump() + " \n\t\r\n"));
  auto g = grant_from_text(full_grant().dump() + " x");
  ASSERT_FALSE(g);
  EXPECT_NE(g.error().find("line 1"), std::string::npos) << g.error();
}

TEST(GrantFromText, RecordKeyGivenTwiceIsRefusedWithItsPlace) {
  auto g = grant_from_text("{\"token\":\"a\",\n\"token\":\"b\"}");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().rfind("duplicate field `token` at line 2 column ", 0), 0u) << g.error();
}

TEST(GrantFromText, UnknownKeyGivenTwiceIsIgnored) {
  auto v = full_grant();
  auto text = v.dump();
  // Position 1 is just behind the opening brace. The doubled key has to be put into the text,
  // because a json object holds a key once.
  text.insert(1, R"("x":1,"x":2,)");
  EXPECT_TRUE(grant_from_text(text)) << text;
}

TEST(GrantFromText, DuplicateKeysInsidePlatformAreNoRecordError) {
  auto text = full_grant().dump();
  auto pos = text.find("\"platform\":{");
  // The searched piece, "platform":{ with its quotes, is 12 characters long, so the insertion
  // lands right behind the brace, inside platform. Duplicates are refused for the record's own
  // keys, not for keys nested in a value.
  text.insert(pos + 12, R"("d":1,"d":2,)");
  auto g = grant_from_text(text);
  ASSERT_TRUE(g) << g.error();
}

TEST(GrantFromText, FirstWrongValueBeatsLaterDuplicate) {
  // A streaming reader sees the wrong type before it reaches the second key.
  auto g = grant_from_text(R"({"token":5,"token":"b"})");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().rfind("invalid type: integer `5`, expected a string at line 1 column", 0), 0u) << g.error();
}

TEST(GrantFromText, ContainerOfWrongTypeIsReportedAtItsStart) {
  // The doubled token comes after the wrong models value, so it must not change which error is
  // returned.
  auto g = grant_from_text(R"({"models":{"a":1},"token":"x","token":"y"})");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().rfind("invalid type: map, expected a sequence", 0), 0u) << g.error();
}

TEST(GrantFromText, MissingFieldNamesItsPlace) {
  auto g = grant_from_text("{\n\"tenantId\":\"t\"\n}");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "missing field `userId` at line 3 column 1");
}

// The text holds a token, so a syntax error may give its place but no piece of the input. The
// first text breaks off inside a string, the second has a broken literal; both ways of failing
// must keep the value out of the message.
TEST(GrantFromText, SyntaxErrorsDoNotQuoteTheText) {
  auto g = grant_from_text(R"({"token":"abcd_SECRETSECRET)");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().find("SECRET"), std::string::npos) << g.error();
  EXPECT_NE(g.error().find("line 1"), std::string::npos) << g.error();
  auto bad = grant_from_text(R"({"token":tru_SECRET})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().find("SECRET"), std::string::npos) << bad.error();
}

TEST(GrantFromText, EmptyTextFails) { EXPECT_FALSE(grant_from_text("")); }

TEST(GrantToJson, KeysInFieldOrderPlatformMembersSorted) {
  // The input lists the fields in reverse and has unsorted nested keys, so the expected order
  // can't come from the input. The record's own keys follow field order, while objects inside
  // models and platform are sorted at each depth.
  auto g = grant_from_text(R"({"platform":{"z":1,"a":{"y":0,"b":1}},"models":[{"k":1,"c":2}],"proxyBaseUrl":"p",
    "expiresAt":"e","token":"k","userId":"u","tenantId":"t"})");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(to_compact(grant_to_json(*g)),
            R"({"tenantId":"t","userId":"u","token":"k","expiresAt":"e","proxyBaseUrl":"p",)"
            R"("models":[{"c":2,"k":1}],"platform":{"a":{"b":1,"y":0},"z":1}})");
}

TEST(GrantToJson, RoundTripsThroughBothReaders) {
  auto g = *grant_from_json(full_grant());
  auto text = to_compact(grant_to_json(g));
  // The compact text goes through both readers, so a change to the writer that just one of them
  // understands fails here.
  EXPECT_EQ(*grant_from_text(text), g);
  EXPECT_EQ(*grant_from_json(json::parse(text)), g);
}

}  // namespace
}  // namespace torvane::platform_session
