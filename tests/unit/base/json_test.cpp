/*
 * Checks the JSON helpers against fixed texts and against the JSON library itself. The first tests
 * fix how values are written and described, the middle ones hold parse_json_limited to its nesting
 * limit while it otherwise behaves like json::parse, and the last one compares append_json_string
 * with to_compact. Errors are compared by their full message, so their wording and position are
 * part of what is kept.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "unit/base/deep_json.hpp"

using namespace torvane;

TEST(JsonText, PrettyLayoutAndByteOrderOfKeys) {
  // Keys are sorted by byte value and not by insertion: b, a, c comes out as a, b, c, and the
  // accented key follows "z" because its first byte 0xC3 is greater than 0x7A. Empty containers
  // stay on one line even in the pretty form.
  json v = {{"b", json::array()}, {"a", {{"z", 1}, {"\xC3\xA9", "\xC3\xA9"}}}, {"c", json::object()}};
  EXPECT_EQ(to_pretty(v),
            "{\n  \"a\": {\n    \"z\": 1,\n    \"\xC3\xA9\": \"\xC3\xA9\"\n  },\n  \"b\": [],\n  \"c\": {}\n}");
  EXPECT_EQ(to_compact(v), "{\"a\":{\"z\":1,\"\xC3\xA9\":\"\xC3\xA9\"},\"b\":[],\"c\":{}}");
}

// A whole floating point number keeps its ".0", which tells 3.0 apart from the integer 3.
// Containers are named only by kind, without their content.
TEST(JsonText, DescribesUnexpectedValuesLikeAReader) {
  struct Case {
    json value;
    std::string text;
  } cases[] = {
      {json(-1), "integer `-1`"},
      {json(7u), "integer `7`"},
      {json(2.5), "floating point `2.5`"},
      {json(3.0), "floating point `3.0`"},
      {json("x"), "string \"x\""},
      {json(true), "boolean `true`"},
      {json(nullptr), "null"},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_unexpected(c.value), c.text);
}

TEST(JsonDepthLimit, AcceptsTheLimitAndRefusesOneLevelMore) {
  using deep_json::nested_arrays;
  using deep_json::nested_objects;
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty when the text parses
  } cases[] = {
      {"arrays at the limit", nested_arrays(kMaxJsonDepth, "1"), ""},
      {"objects at the limit", nested_objects(kMaxJsonDepth), ""},
      {"empty array one level too deep", nested_arrays(kMaxJsonDepth + 1),
       "[json.exception.parse_error.101] parse error at line 1, column 129: recursion limit exceeded"},
      {"objects one level too deep", nested_objects(kMaxJsonDepth + 1),
       "[json.exception.parse_error.101] parse error at line 1, column 641: recursion limit exceeded"},
      {"brackets inside strings do not count",
       "[\"[[{\\\"\"," + nested_arrays(kMaxJsonDepth - 1) + "]", ""},
      {"the place counts lines", "\n [\n" + nested_arrays(kMaxJsonDepth, "\"]\\\\\"") + "]",
       "[json.exception.parse_error.101] parse error at line 3, column 128: recursion limit exceeded"},
      {"a syntax error before the deep part stays that error", "[x" + nested_arrays(200000),
       "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing value - "
       "invalid literal; last read: '[x'"},
      {"two hundred thousand levels", nested_arrays(200000),
       "[json.exception.parse_error.101] parse error at line 1, column 129: recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    std::string error;
    try {
      json value = parse_json_limited(c.text);
      // The accepted texts are already compact, so writing the value again must give the same
      // length; a lost level or string would change it.
      EXPECT_EQ(to_compact(value).size(), c.text.size()) << c.name;  // serialising a kept value is safe
    } catch (const json::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.name;
    // Without exceptions the same texts must be refused, this time through a discarded value.
    EXPECT_EQ(parse_json_limited(c.text, nullptr, false).is_discarded(), !c.error.empty()) << c.name;
  }
}

TEST(JsonDepthLimit, ReadsLikeTheLibraryBelowTheLimit) {
  // Valid text, surrounding blanks, text after the value, a number too large for a double, empty
  // input and a trailing comma. The large number raises a different exception type than a syntax
  // error, so the handlers below catch the common base.
  for (std::string text : {"{\"b\":[1,2.5,\"x\"],\"a\":null}", " true ", "[] x", "{\"a\":1e400}", "", "[1,]"}) {
    json mine = parse_json_limited(text, nullptr, false);
    json theirs = json::parse(text, nullptr, false);
    EXPECT_EQ(mine.is_discarded(), theirs.is_discarded()) << text;
    // A discarded value has no content to compare.
    if (!theirs.is_discarded()) {
      EXPECT_EQ(mine, theirs) << text;
    }
    // Both strings stay empty when the text parses, so the comparison covers success as well as
    // the exact message.
    std::string my_error, their_error;
    try {
      json ignored = parse_json_limited(text);
    } catch (const json::exception& e) {
      my_error = e.what();
    }
    try {
      json ignored = json::parse(text);
    } catch (const json::exception& e) {
      their_error = e.what();
    }
    EXPECT_EQ(my_error, their_error) << text;
  }
}

TEST(JsonDepthLimit, TheCallbackSeesTheEventsAndMayDropValues) {
  int keys = 0;
  json::parser_callback_t drop_b = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key) ++keys;
    // Refusing a key drops its value too, so "b" disappears together with its array. The counter
    // runs before that decision and therefore reaches 2.
    return !(event == json::parse_event_t::key && parsed == "b");
  };
  EXPECT_EQ(parse_json_limited(R"({"a":1,"b":[2]})", drop_b), json({{"a", 1}}));
  EXPECT_EQ(keys, 2);
  json::parser_callback_t drop_all = [](int, json::parse_event_t, json&) { return false; };
  // A document dropped by the callback comes back as null, whereas one beyond the limit comes back
  // discarded, even with a callback that drops everything. Callers can tell the two apart.
  EXPECT_TRUE(parse_json_limited("[1]", drop_all).is_null());
  EXPECT_TRUE(parse_json_limited(deep_json::nested_arrays(kMaxJsonDepth + 1), drop_all, false).is_discarded());
}

namespace torvane {
namespace {

// The listing writes its reply string by string: each must read as to_compact writes it.
TEST(JsonText, AppendedStringsAreWrittenAsCompactTextWritesThem) {
  // Besides the usual escapes, the cases hold control bytes, a four-byte character and broken
  // UTF-8, where the two writers could most easily differ.
  const std::string cases[] = {"",          "plain",       "quote \" and \\ backslash", "line\nfeed\ttab\r",
                               "\x01\x1f\x7f", "caf\xC3\xA9 \xF0\x9F\x98\x80", "broken \xC3 byte", "\xFF\xFE",
                               "/tmp/x/--a--/2026_id.jsonl"};
  for (const auto& text : cases) {
    // The bracket is there to show that the string is added at the end and earlier text is kept.
    std::string out = "[";
    append_json_string(out, text);
    EXPECT_EQ(out, "[" + to_compact(json(text))) << text;
  }
}

}  // namespace
}  // namespace torvane
