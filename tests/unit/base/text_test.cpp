#include <gtest/gtest.h>

#include "base/text.hpp"

using namespace torvane;

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                       // truncated 3-byte sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(text::is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(text::trim("  x y \n"), "x y");
  EXPECT_EQ(text::trim("\xE3\x80\x80" "x" "\xC2\xA0"), "x");  // ideographic space, nbsp
  EXPECT_EQ(text::trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");    // zero-width space is not white space
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_EQ(text::trim(""), "");
}

TEST(DecodeUtf8, ReplacesPerSubpartOrPerByteAndRoundTrips) {
  struct Case {
    std::string in;
    std::u32string each_subpart, each_byte;
  } cases[] = {
      {"caf\xC3\xA9", U"caf\u00E9", U"caf\u00E9"},
      {"\xF0\x9F\x98\x80!", U"\U0001F600!", U"\U0001F600!"},
      {"a\xE2\x82" "b", U"a\uFFFDb", U"a\uFFFD\uFFFDb"},  // truncated 3-byte sequence
      {"\xC0\xAF", U"\uFFFD\uFFFD", U"\uFFFD\uFFFD"},     // overlong
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::decode_utf8(c.in), c.each_subpart) << c.in;
    EXPECT_EQ(text::decode_utf8(c.in, text::Replace::EachByte), c.each_byte) << c.in;
    EXPECT_EQ(text::encode_utf8(text::decode_utf8(c.in)), text::utf8_lossy(c.in)) << c.in;
  }
}

TEST(Utf8Cuts, NeverSplitACharacter) {
  const std::string s = "a\xC3\xA9\xE4\xB8\xAD" "b";  // a, e-acute, a CJK character, b
  EXPECT_EQ(text::utf8_prefix(s, 2), "a");
  EXPECT_EQ(text::utf8_prefix(s, 3), "a\xC3\xA9");
  EXPECT_EQ(text::utf8_prefix(s, 99), s);
  EXPECT_EQ(text::utf8_suffix(s, 3), "b");
  EXPECT_EQ(text::utf8_suffix(s, 4), "\xE4\xB8\xAD" "b");
  EXPECT_EQ(text::utf8_suffix(s, 99), s);
}
