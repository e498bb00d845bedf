#include <gtest/gtest.h>

#include "chat/api_key.hpp"
#include "chat/send_chat_message.hpp"
#include "unit/chat/chat_fixture.hpp"

using namespace torvane;
using namespace torvane::chat;
using namespace torvane::chat::testing;

using ApiKey = ChatTest;

TEST_F(ApiKey, CredentialsFileThenEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> credentials;  // nothing: no file
    std::optional<std::string> env;          // nothing: unset
    std::optional<std::string> key;
  } cases[] = {
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"file wins", R"({"keys":{"deepseek":"file-key"}})", "env-key", "file-key"},
      {"blanks kept", R"({"keys":{"deepseek":"  spaced  "}})", std::nullopt, "  spaced  "},
      {"empty string is a key", R"({"keys":{"deepseek":""}})", "env-key", ""},
      {"not JSON", "{nope", "env-key", "env-key"},
      {"number member", R"({"keys":{"deepseek":42}})", "env-key", "env-key"},
      {"other members only", R"({"keys":{"openai":"x"},"deepseek":"y"})", std::nullopt, std::nullopt},
      {"invalid UTF-8 reads as empty", "{\"keys\":{\"deepseek\":\"k\xFF\"}}", "env-key", "env-key"},
      {"empty environment value", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(root_ / "credentials.json");
    if (c.credentials) set_credentials(*c.credentials);
    if (c.env) key_env_.set(*c.env);
    else key_env_.unset();
    EXPECT_EQ(resolve_chat_api_key(), c.key) << c.name;
  }
}

using NoKeyTurn = ChatTest;

TEST_F(NoKeyTurn, RecordsBothTurnsAndRepliesWithoutSending) {
  std::string id = make_session((tmp_ / "project").string());
  for (auto [model, reported] : {std::pair<std::optional<std::string>, std::string>{std::nullopt, "deepseek-reasoner"},
                                  {std::string("auto"), "auto"}}) {
    // An unreachable address: a request would fail the command.
    auto reply = send_chat_message(app_events(), id, "scan \"this\"", model, std::nullopt,
                                   ChatService{"http://127.0.0.1:1", std::chrono::seconds(2)});
    ASSERT_TRUE(reply.ok()) << reply.error();
    std::string text =
        "No DeepSeek API key configured. Please configure your key in ~/.torvane/credentials.json or "
        "Settings.\n\nRecorded message: \"scan \"this\"\"";
    EXPECT_EQ(to_compact(*reply), ordered_json({{"text", text}, {"thinking", nullptr}, {"model", reported}, {"usage", nullptr}}).dump());
    EXPECT_EQ(to_compact(*reply).substr(0, 8), "{\"text\":");
  }
  auto lines = message_lines(id);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["message"]["role"], "user");
  EXPECT_EQ(lines[0]["message"]["content"][0]["text"], "scan \"this\"");
  EXPECT_EQ(lines[1]["message"]["role"], "assistant");
  EXPECT_EQ(lines[1]["message"]["content"][0]["text"], no_key_text("scan \"this\""));
  EXPECT_TRUE(events().empty());
}

TEST_F(NoKeyTurn, UnknownSessionStillReplies) {
  auto reply = send_chat_message(app_events(), "no-such-session", "hi", std::nullopt, std::nullopt);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ((*reply)["text"], no_key_text("hi"));
  EXPECT_TRUE(events().empty());
}
