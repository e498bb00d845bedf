#include <gtest/gtest.h>

#include "base/json.hpp"

using namespace torvane;

TEST(JsonText, PrettyLayoutAndByteOrderOfKeys) {
  json v = {{"b", json::array()}, {"a", {{"z", 1}, {"\xC3\xA9", "\xC3\xA9"}}}, {"c", json::object()}};
  EXPECT_EQ(to_pretty(v),
            "{\n  \"a\": {\n    \"z\": 1,\n    \"\xC3\xA9\": \"\xC3\xA9\"\n  },\n  \"b\": [],\n  \"c\": {}\n}");
  EXPECT_EQ(to_compact(v), "{\"a\":{\"z\":1,\"\xC3\xA9\":\"\xC3\xA9\"},\"b\":[],\"c\":{}}");
}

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
