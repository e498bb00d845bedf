#include <gtest/gtest.h>

#include "chat/turn_end.hpp"

using namespace torvane::chat;

TEST(TurnEnd, AnswerFromReasoning) {
  struct Case {
    const char* answer;
    const char* reasoning;
    const char* text;
  } cases[] = {
      {"", "abc</thinking> The answer ", "The answer"},
      {"", "x</thinking>a</thinking>b", "b"},
      {"", "no marker here", "no marker here"},
      {"", "ends with marker</thinking> \n", "ends with marker</thinking> \n"},
      {" \n", "r</thinking>t", "t"},
      {"given", "r</thinking>t", "given"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto out = finish_texts(c.answer, c.reasoning, false);
    EXPECT_EQ(out.text, c.text) << c.reasoning;
    if (std::string(c.reasoning).empty()) {
      EXPECT_FALSE(out.thinking.has_value());
    } else {
      EXPECT_EQ(out.thinking, std::optional<std::string>(c.reasoning));
    }
  }
}

TEST(TurnEnd, TruncationNoticeEndsTheAnswer) {
  EXPECT_EQ(kTruncationNotice.size(), 118u);
  EXPECT_EQ(std::string(kTruncationNotice),
            "\n\n> [Limit] *(已达到单次最大生成长度限制 8192 tokens，您可以输入“继续”以获取剩余分析)*");
  EXPECT_EQ(finish_texts("partial", "", true).text, "partial" + std::string(kTruncationNotice));
  EXPECT_EQ(finish_texts("", "", true).text, std::string(kTruncationNotice));
}

TEST(TurnEnd, EmojiAreStrippedFromTheFinalTexts) {
  auto out = finish_texts("done \xE2\x9C\x85", "\xF0\x9F\x9A\x80", false);
  EXPECT_EQ(out.text, "done");
  // Reasoning made only of emoji: an empty thinking, not none.
  EXPECT_EQ(out.thinking, std::optional<std::string>(""));
}
