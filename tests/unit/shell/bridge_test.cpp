#include <gtest/gtest.h>

#include "shell/bridge.hpp"
#include "shell/headless/headless.hpp"

using namespace torvane;
using namespace torvane::shell;

namespace {

constexpr const char* kLocal = "torvane://localhost/index.html";
constexpr const char* kAnswer = "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.answer(";

// A page in window "main" whose own command "echo" answers with what it got:
// the JSON arguments, or {"bytes": [...]} for a byte body.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = headless::make_app();
    h_.app->set_command_handler([this](App&, Invoke& call) {
      ++handled_;
      if (call.command != "echo") return false;
      if (call.args.is_bytes())
        call.responder->resolve(json{{"bytes", call.args.as_bytes()}});
      else
        call.responder->resolve(call.args.as_json());
      return true;
    });
    ASSERT_TRUE(h_.app->create_window({}));
  }

  std::vector<std::string> scripts() {
    std::vector<std::string> out;
    for (auto& [window, script] : h_.backend->scripts()) {
      EXPECT_EQ(window, "main");
      out.push_back(script);
    }
    return out;
  }

  headless::HeadlessApp h_;
  int handled_ = 0;
};

}  // namespace

TEST_F(Bridge, MalformedMessagesAreDroppedWithoutACallOrAnAnswer) {
  for (const char* message :
       {"", "not json", "[]", "\"echo\"", "{}", R"({"cmd":"echo"})", R"({"cmd":"echo","callback":-1})",
        R"({"cmd":"echo","callback":1.5})", R"({"cmd":"echo","callback":"1"})", R"({"callback":1})",
        R"({"cmd":7,"callback":1})", R"({"cmd":"echo","callback":1)"}) {
    EXPECT_FALSE(bridge::parse_call(message)) << message;
    h_.backend->post_message("main", kLocal, message);
  }
  EXPECT_EQ(handled_, 0);
  EXPECT_TRUE(scripts().empty());
}

TEST_F(Bridge, ArgumentsComeFromPayloadOrFromBase64Bytes) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* message;
    std::variant<json, Bytes> args;
  } cases[] = {
      {R"({"cmd":"echo","callback":1,"payload":{"a":[1,"x"]}})", json{{"a", {1, "x"}}}},
      {R"({"cmd":"echo","callback":1})", json::object()},
      {R"({"cmd":"echo","callback":1,"payload":null})", json(nullptr)},
      {R"({"cmd":"echo","callback":1,"bytes":"AAEC/w=="})", Bytes{0, 1, 2, 255}},
      {R"({"cmd":"echo","callback":1,"bytes":""})", Bytes{}},
      // A byte body wins over a payload; bytes that are no string do not count.
      {R"({"cmd":"echo","callback":1,"payload":{"a":1},"bytes":"/w=="})", Bytes{255}},
      {R"({"cmd":"echo","callback":1,"payload":{"a":1},"bytes":[1]})", json{{"a", 1}}},
  };
  for (const auto& c : cases) {
    auto call = bridge::parse_call(c.message);
    ASSERT_TRUE(call) << c.message;
    EXPECT_EQ(call->command, "echo");
    EXPECT_EQ(call->callback, 1u);
    EXPECT_EQ(call->args.value, c.args) << c.message;
  }
}

TEST_F(Bridge, AnswersAreScriptsThatSettleThePagesCallback) {
  h_.backend->post_message("main", kLocal, R"({"cmd":"echo","callback":7,"payload":{"a":"\u00e9\""}})");
  h_.backend->post_message("main", kLocal, R"({"cmd":"echo","callback":8,"bytes":"AP8="})");
  h_.backend->post_message("main", kLocal, R"({"cmd":"nope","callback":18446744073709551615})");
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           std::string(kAnswer) + "7,true,{\"a\":\"\u00e9\\\"\"})",
                           std::string(kAnswer) + "8,true,{\"bytes\":[0,255]})",
                           std::string(kAnswer) + "18446744073709551615,false,\"Command nope not found\")",
                       }));
  for (const auto& script : scripts()) {
    auto back = bridge::read_answer_script(script);
    ASSERT_TRUE(back) << script;
    EXPECT_EQ(back->ok, back->callback != 18446744073709551615u);
  }
}

TEST_F(Bridge, CallsMadeAsMessagesRoundTrip) {
  auto bytes = headless::call(*h_.app, "echo", InvokeArgs{std::vector<std::uint8_t>{1, 2, 3, 250}}).get();
  ASSERT_TRUE(bytes.ok) << bytes.json_text;
  EXPECT_EQ(bytes.value(), json({{"bytes", {1, 2, 3, 250}}}));
  auto text = headless::call(*h_.app, "echo", InvokeArgs{json{{"s", "a)b,true,"}}}).get();
  ASSERT_TRUE(text.ok);
  EXPECT_EQ(text.value(), json({{"s", "a)b,true,"}}));
  // Answers to the page's own calls are consumed, not left among the scripts.
  EXPECT_TRUE(scripts().empty());
}

TEST(BridgeScripts, EventScriptCallsTheHandlerWithEventAndPayload) {
  EXPECT_EQ(bridge::event_script(42, "chat-stream-delta", json{{"delta", "</script>"}}),
            "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.runCallback(42,"
            "{\"event\":\"chat-stream-delta\",\"payload\":{\"delta\":\"</script>\"}})");
}

TEST(BridgeScripts, ReadingAnswerScriptsRejectsOtherScripts) {
  for (const char* script : {"", "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.runCallback(1,{})",
                             "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.answer(,true,1)",
                             "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.answer(1,maybe,1)",
                             "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.answer(x,true,1)",
                             "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.answer(1,true,1"})
    EXPECT_FALSE(bridge::read_answer_script(script)) << script;
}

TEST_F(Bridge, DeeplyNestedMessagesAreRefusedBeforeAnythingCopiesThem) {
  const std::string at_limit = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  const std::string messages[] = {
      R"({"cmd":"echo","callback":1,"payload":)" + std::string(200000, '[') + std::string(200000, ']') + "}",
      R"({"cmd":"daemon_rpc","callback":2,"payload":{"method":"m","params":)" + std::string(100000, '[') +
          std::string(100000, ']') + "}}",
  };
  for (const auto& message : messages) {
    EXPECT_FALSE(bridge::parse_call(message));
    h_.backend->post_message("main", kLocal, message);
  }
  EXPECT_EQ(handled_, 0);
  // The deepest message that is taken: the call object and its payload.
  h_.backend->post_message("main", kLocal, R"({"cmd":"echo","callback":3,"payload":)" + at_limit + "}");
  EXPECT_EQ(handled_, 1);
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(scripts()[0], std::string(kAnswer) + "3,true," + at_limit + ")");
}
