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
  for (const char* message : {"", "not json", "[]", "\"echo\"", "{}", R"({"cmd":"echo"})",
                              R"({"cmd":"echo","callback":-1})", R"({"cmd":"echo","callback":1.5})",
                              R"({"cmd":"echo","callback":"1"})", R"({"callback":1})", R"({"cmd":7,"callback":1})"}) {
    EXPECT_FALSE(bridge::parse_call(message)) << message;
    h_.backend->post_message("main", kLocal, message);
  }
  EXPECT_EQ(handled_, 0);
  EXPECT_TRUE(scripts().empty());
}

TEST_F(Bridge, TextsThatAreNoJsonAreRejectedWithTheReadersErrorWhenTheirCallbackIsFound) {
  using namespace std::string_literals;
  struct Case {
    std::string message;
    std::optional<std::uint64_t> callback;  // none: dropped, nothing answered
    const char* reason;                     // in the rejection text
  } cases[] = {
      {R"({"cmd":"echo","callback":1,"payload":"\ud800"})", 1, "surrogate U+D800..U+DBFF must be followed by"},
      {R"({"cmd":"echo","callback":2,"payload":{"\udc00":1}})", 2, "surrogate U+DC00..U+DFFF must follow"},
      {R"({"cmd":"echo","callback":3,"payload":{"a":1})", 3, "unexpected end of input"},
      {R"({"callback":4,"cmd":"echo","payload":[1,]})", 4, "unexpected ']'"},
      {R"({"cmd":"echo","callback":18446744073709551615,"payload":1e400})", 18446744073709551615u, "1e400"},
      // A NUL byte is no end of the text, though the JSON before it is whole.
      {"{\"cmd\":\"echo\",\"callback\":10,\"payload\":1}\0 garbage }}]]"s, 10,
       "column 41: unexpected NUL byte (U+0000)"},
      {"{\"cmd\":\"echo\",\"callback\":11}\0"s, 11, "unexpected NUL byte"},
      // The callback must stand at the top level and before the fault.
      {R"({"cmd":"echo","payload":"\ud800","callback":5})", std::nullopt, nullptr},
      {R"({"cmd":"echo","payload":{"callback":6},"x":})", std::nullopt, nullptr},
      {R"([{"callback":7},)", std::nullopt, nullptr},
      {R"({"callback":-8,"cmd":"echo",})", std::nullopt, nullptr},
      {R"({"callback":"9","cmd":"echo",})", std::nullopt, nullptr},
      {"not json", std::nullopt, nullptr},
      {"{\"cmd\":\"echo\",\0\"callback\":12}"s, std::nullopt, nullptr},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    h_.backend->post_message("main", kLocal, c.message);
    auto all = scripts();
    std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    if (!c.callback) {
      EXPECT_TRUE(sent.empty()) << c.message;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << c.message;
    auto answer = bridge::read_answer_script(sent[0]);
    ASSERT_TRUE(answer) << sent[0];
    EXPECT_EQ(answer->callback, *c.callback);
    EXPECT_FALSE(answer->ok);
    auto text = json::parse(answer->value_json).get<std::string>();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
  }
  EXPECT_EQ(handled_, 0);
}

TEST(BridgeMessages, ThePostedTextCarriesTheCallersAddressBeforeTheFirstLineFeed) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::string, std::string>> posted;
  } cases[] = {
      {"torvane://localhost/index.html\n{\"cmd\":\"x\"}", {{"torvane://localhost/index.html", "{\"cmd\":\"x\"}"}}},
      {"http://127.0.0.1:9/\n{\"a\":\"\n\"}\n", {{"http://127.0.0.1:9/", "{\"a\":\"\n\"}\n"}}},
      {"\n{}", {{"", "{}"}}},
      {"torvane://localhost/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto posted = bridge::read_posted(c.text);
    ASSERT_EQ(posted.has_value(), c.posted.has_value()) << c.text;
    if (!posted) continue;
    EXPECT_EQ(posted->page_url, c.posted->first);
    EXPECT_EQ(posted->message, c.posted->second);
  }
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
  // Their callbacks come before the nesting, so each call is rejected with
  // the parse error rather than left unanswered.
  ASSERT_EQ(scripts().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(scripts()[i].rfind(std::string(kAnswer) + std::to_string(i + 1) + ",false,", 0), 0u) << scripts()[i];
    EXPECT_NE(scripts()[i].find("recursion limit exceeded"), std::string::npos) << scripts()[i];
  }
  // The deepest message that is taken: the call object and its payload.
  h_.backend->post_message("main", kLocal, R"({"cmd":"echo","callback":3,"payload":)" + at_limit + "}");
  EXPECT_EQ(handled_, 1);
  ASSERT_EQ(scripts().size(), 3u);
  EXPECT_EQ(scripts()[2], std::string(kAnswer) + "3,true," + at_limit + ")");
}
