/*
 * Pins down which code points strip_emojis removes and what happens to the spaces around them. The
 * first test compares whole strings, the second asks is_stripped_emoji about the edges of the set.
 */
#include <gtest/gtest.h>

#include "storage/emoji.hpp"

namespace torvane::storage {
namespace {

// UTF-8 bytes as separate literals, joined by the compiler. Written in one literal, the b of GRIN
// "b" would be read as part of the last hex escape.
#define GRIN "\xF0\x9F\x98\x80"      // U+1F600
#define CHECK "\xE2\x9C\x85"         // U+2705
#define THUMB "\xF0\x9F\x91\x8D"     // U+1F44D
#define SKIN "\xF0\x9F\x8F\xBD"      // U+1F3FD
#define HEART "\xE2\x9D\xA4"         // U+2764
#define VS16 "\xEF\xB8\x8F"          // U+FE0F
#define KEYCAP "\xE2\x83\xA3"        // U+20E3
#define ZWJ "\xE2\x80\x8D"           // U+200D

// A space on both sides of an emoji loses one of the two: two before and two after leave three. A
// tab is never dropped. The keycap mark stays though the selector before it goes.
TEST(StripEmojis, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain text, nothing to do", "plain text, nothing to do"},
      {"Hello " GRIN " world", "Hello world"},
      {GRIN " Hello", "Hello"},
      {"Hello " GRIN, "Hello"},
      {"Hello" GRIN " world", "Helloworld"},
      {"Hello " GRIN "world", "Hello world"},
      {"Done " CHECK "\nNext", "Done\nNext"},
      {"Done " CHECK "\r\nNext", "Done\r\nNext"},
      {"a " THUMB SKIN " b", "a b"},
      {"a " HEART VS16 " b", "a b"},
      {"a " GRIN " " GRIN " b", "a b"},
      {"a  " GRIN "  b", "a   b"},
      {"a\t" GRIN "b", "a\tb"},
      {"a " GRIN "\tb", "a \tb"},
      {"1" VS16 KEYCAP, "1" KEYCAP},
      {GRIN, ""},
      {" " GRIN " ", " "},
      {"x" ZWJ "y", "xy"},
      {"caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_emojis(c.in), c.out) << c.in;
}

TEST(StripEmojis, ExactCodePointSet) {
  struct Range {
    std::uint32_t first, last;
  } inside[] = {{0x200D, 0x200D},   {0x2300, 0x23FF},   {0x2600, 0x27BF},   {0x2B50, 0x2B50},
                {0x2B55, 0x2B55},   {0xFE00, 0xFE0F},   {0x1F1E0, 0x1F1FF}, {0x1F300, 0x1F64F},
                {0x1F680, 0x1FAFF}};
  for (const auto& r : inside) {
    EXPECT_TRUE(is_stripped_emoji(r.first)) << std::hex << r.first;
    EXPECT_TRUE(is_stripped_emoji(r.last)) << std::hex << r.last;
  }
  // The nearest code points outside each range, then some that must stay, such as the keycap mark,
  // space and newline.
  for (std::uint32_t cp : {0x200Cu, 0x200Eu, 0x22FFu, 0x2400u, 0x25FFu, 0x27C0u, 0x2B4Fu, 0x2B51u,
                           0x2B54u, 0x2B56u, 0xFDFFu, 0xFE10u, 0x1F1DFu, 0x1F200u, 0x1F2FFu, 0x1F650u,
                           0x1F67Fu, 0x1FB00u, 0x20E3u, 0xE0061u, 0x20u, 0x0Au})
    EXPECT_FALSE(is_stripped_emoji(cp)) << std::hex << cp;
}

}  // namespace
}  // namespace torvane::storage
