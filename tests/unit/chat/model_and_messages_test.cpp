#include <gtest/gtest.h>

#include "chat/messages.hpp"
#include "chat/model.hpp"

using namespace torvane;
using namespace torvane::chat;

TEST(MapChatModel, FollowsTheTableAndOnlyExactOffCounts) {
  struct Case {
    const char* model;
    const char* level;
    const char* sent;
  } cases[] = {
      {"auto", "off", "deepseek-chat"},
      {"auto", "high", "deepseek-flash"},
      {"deepseek-reasoner", "off", "deepseek-chat"},
      {"deepseek-reasoner", "OFF", "deepseek-reasoner"},
      {"deepseek-reasoner", "Off", "deepseek-reasoner"},
      {"deepseek-reasoner", "high", "deepseek-reasoner"},
      {"deepseek-v4", "off", "deepseek-v4-pro"},
      {"deepseek-v4", "low", "deepseek-v4-pro"},
      {"deepseek-v4-flash", "off", "deepseek-flash"},
      {"deepseek-v4-flash", "high", "deepseek-flash"},
      {"deepseek-chat", "high", "deepseek-chat"},
      {"deepseek-flash", "off", "deepseek-flash"},
      {"deepseek-v4-pro", "off", "deepseek-v4-pro"},
      {"Auto", "off", "Auto"},
      {"gpt-x", "off", "gpt-x"},
      {"", "high", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(map_chat_model(c.model, c.level), c.sent) << c.model << " / " << c.level;
}

TEST(SystemPrompt, PlaceholdersSitAtTheirByteOffsets) {
  std::string prompt = build_system_prompt("/w/p", "<DESC>", "<FILES>");
  ASSERT_EQ(prompt.size(), 512u + 4 + 225 + 6 + 1 + 7);
  EXPECT_EQ(prompt.substr(0, 19), "You are Torvane AI,");
  EXPECT_EQ(prompt.substr(508, 4), "at `");
  EXPECT_EQ(prompt.substr(512, 4), "/w/p");
  EXPECT_EQ(prompt.substr(516, 3), "`.\n");
  EXPECT_EQ(prompt.substr(516 + 225, 6), "<DESC>");
  EXPECT_EQ(prompt.substr(516 + 225 + 6), "\n<FILES>");
  // The emoji in the format rule, the shield with its variation selector included.
  EXPECT_NE(prompt.find("(e.g. \xF0\x9F\x94\x8D, \xF0\x9F\xA7\xA9, \xE2\x9C\x85, \xF0\x9F\x99\x82, \xF0\x9F\x9A\x80, "
                        "\xF0\x9F\x9B\xA1\xEF\xB8\x8F, etc.)"),
            std::string::npos);
}

namespace {
json entry(const json& role, const json& text) {
  json e = json::object();
  if (!role.is_null()) e["role"] = role;
  if (!text.is_null()) e["text"] = text;
  return e;
}
}  // namespace

TEST(ChatMessages, TakesTheLastTenEntriesThenFilters) {
  json history = json::array();
  for (int i = 0; i < 15; ++i) history.push_back(entry(i % 2 ? "assistant" : "user", "old " + std::to_string(i)));
  // The last ten: five kept, five dropped (and not replaced by older ones).
  history.push_back(entry("toolResult", "tool output"));
  history.push_back(entry("assistant", ""));
  history.push_back(entry(nullptr, "no role"));
  history.push_back(entry("User", "wrong case"));
  history.push_back(entry("assistant", 5));
  history.push_back(json("not an object"));
  history.push_back(entry("assistant", "answer"));
  history.push_back(entry("user", " the prompt "));
  ASSERT_EQ(history.size(), 23u);

  json list = build_chat_messages("SYS", &history, " the prompt ");
  json expected = json::array({
      {{"content", "SYS"}, {"role", "system"}},
      {{"content", "old 13"}, {"role", "assistant"}},
      {{"content", "old 14"}, {"role", "user"}},
      {{"content", "no role"}, {"role", "user"}},
      {{"content", "answer"}, {"role", "assistant"}},
      {{"content", " the prompt "}, {"role", "user"}},
  });
  EXPECT_EQ(list, expected);
  EXPECT_EQ(to_compact(list[0]), R"({"content":"SYS","role":"system"})");
}

TEST(ChatMessages, AppendsThePromptUnlessTheListEndsWithIt) {
  json differs = json::array({entry("user", "hello")});
  json list = build_chat_messages("SYS", &differs, "hello \xF0\x9F\x9A\x80");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]["content"], "hello");
  EXPECT_EQ(list[2]["content"], "hello \xF0\x9F\x9A\x80");

  json as_assistant = json::array({entry("assistant", "hi")});
  EXPECT_EQ(build_chat_messages("SYS", &as_assistant, "hi").size(), 3u);

  // No history: the prompt follows the system message, even when they are equal.
  list = build_chat_messages("same", nullptr, "same");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], json({{"content", "same"}, {"role", "user"}}));

  json not_array = json::object();
  EXPECT_EQ(build_chat_messages("SYS", &not_array, "p").size(), 2u);
}
