// A raw NUL byte is never JSON. The library's lexer takes one for the end of
// the input, so every reader of outside JSON text must refuse it before
// parsing, wherever it stands, and agree with the store's fast scanner.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/json_record.hpp"
#include "cloud_auth/loopback_body.hpp"
#include "shell/bridge.hpp"
#include "storage/file_text.hpp"
#include "storage/json_scan.hpp"

using namespace torvane;
using namespace std::string_literals;

namespace {

constexpr std::array<json_record::Field, 1> kFields = {{{"a", json_record::Kind::Any}}};
constexpr json_record::Record kRecord = {"struct Probe", kFields};

struct Case {
  std::string text;
  const char* place;  // where the first NUL stands, as the readers name it
};

const Case kCases[] = {
    {"{\"a\":1}\0 garbage }}]]"s, "line 1, column 8"},
    {"{\"a\":1}\0"s, "line 1, column 8"},
    {"\0{\"a\":1}"s, "line 1, column 1"},
    {"{\"a\":\"x\0y\"}"s, "line 1, column 8"},  // inside a string
    {"{\"a\":\n1}\n\0\0"s, "line 3, column 1"},
    {"[1,2]\0[3]"s, "line 1, column 6"},
    {"{\"a\":1,\0\"b\":2}"s, "line 1, column 8"},
    {"{\"a\":[1,2,3]}   \0   "s, "line 1, column 17"},
};

// The text up to its first NUL, which every reader takes.
std::string before_nul(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string library_error(const Case& c) {
  return "[json.exception.parse_error.101] parse error at "s + c.place + ": unexpected NUL byte (U+0000)";
}

}  // namespace

TEST(NulByte, EveryReaderRefusesItWhereTheTextBeforeItIsJson) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const std::string place = c.place;

    std::string thrown;
    try {
      (void)parse_json_limited(c.text);
    } catch (const json::parse_error& e) {
      thrown = e.what();
    }
    EXPECT_EQ(thrown, library_error(c));
    EXPECT_TRUE(parse_json_limited(c.text, nullptr, false).is_discarded());
    json::parser_callback_t keep_all = [](int, json::parse_event_t, json&) { return true; };
    EXPECT_TRUE(parse_json_limited(c.text, keep_all, false).is_discarded());

    auto stored = storage::parse_json(c.text);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), "parse error at " + place + ": unexpected NUL byte (U+0000)");

    std::optional<std::string_view> member;
    EXPECT_FALSE(storage::scan_json(c.text, std::array<std::string_view, 1>{"a"}, {&member, 1}));

    // "line 1, column 8" -> "at line 1 column 8", as the record reader names places.
    std::string record_place = "at " + place;
    record_place.erase(record_place.find(','), 1);
    auto record = json_record::read_text(c.text, kRecord);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), "unexpected NUL byte (U+0000) " + record_place);

    auto body = cloud_auth::read_body(c.text);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "the body is not a JSON record");

    auto message = shell::bridge::read_message(c.text);
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), "parse error at " + place + ": unexpected NUL byte (U+0000)");
  }
}

TEST(NulByte, TheTextsWithoutTheirNulAreNoFaultOfTheReaders) {
  // The cases whose JSON ends right before the NUL: without the check every
  // reader took them as that value and never read what follows.
  for (const auto& c : {kCases[0], kCases[1], kCases[5], kCases[7]}) {
    const std::string text = before_nul(c.text);
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_json_limited(text, nullptr, false).is_discarded());
    EXPECT_TRUE(storage::parse_json(text));
    std::optional<std::string_view> member;
    EXPECT_TRUE(storage::scan_json(text, std::array<std::string_view, 1>{"a"}, {&member, 1}));
    EXPECT_TRUE(shell::bridge::read_message(text));
  }
  for (const std::string text : {"{\"a\":1}", "{\"a\":[1,2,3]}   "}) {
    EXPECT_TRUE(json_record::read_text(text, kRecord)) << text;
    EXPECT_TRUE(cloud_auth::read_body(text)) << text;
  }
}

TEST(NulByte, AnEscapedNulInAStringIsStillRead) {
  const std::string text = R"({"a":"x\u0000y"})";
  EXPECT_EQ(parse_json_limited(text)["a"], "x\0y"s);
  EXPECT_EQ((*json_record::read_text(text, kRecord))[0], "x\0y"s);
  std::optional<std::string_view> member;
  ASSERT_TRUE(storage::scan_json(text, std::array<std::string_view, 1>{"a"}, {&member, 1}));
  EXPECT_EQ(storage::json_string_value(*member), "x\0y"s);
  auto body = cloud_auth::read_body(R"({"error":"x\u0000y"})");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->error, "x\0y"s);
}
