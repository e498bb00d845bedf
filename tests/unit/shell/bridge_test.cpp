/*
 * Checks the text protocol between a page and the native side. Calls come in as JSON messages;
 * answers, events and channel messages go out as scripts that call one route function with a
 * document id and a JSON string literal. The fixture posts messages through a headless backend to
 * an app whose handler echoes its arguments or holds the call, then reads the scripts that came
 * out. The remaining tests use the script writers and readers directly. An answer repeats its
 * call's callback number, and the document id keeps it from settling the same number in a later
 * document.
 */
#include <gtest/gtest.h>

#include <array>

#include "shell/bridge.hpp"
#include "shell/channel.hpp"
#include "support/headless_app.hpp"

using namespace torvane;
using namespace torvane::shell;

namespace {

constexpr const char* kLocal = "torvane://localhost/index.html";
constexpr const char* kDocument = "0123456789abcdef0123456789abcdef";

// A page in window "main" whose own command "echo" answers with what it got:
// the JSON arguments, or {"bytes": [...]} for a byte body.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = headless::make_app();
    // Returning true means the call is taken, even if its answer comes later. Returning false
    // leaves the answer to the app, which rejects an unknown name such as "nope" with "Command
    // nope not found".
    h_.app->set_command_handler([this](App& app, Invoke& call) {
      // Counted before the name is looked at, so a zero shows that no message reached the handler,
      // not even one with an unknown command.
      ++handled_;
      if (call.command == "hold") {
        // Keeping the responder leaves the call open until a test answers it. A channel is stored
        // only when the arguments carry one, so channels_ can be shorter than held_.
        held_.push_back(call.responder);
        if (auto channel = Channel::from_arg(app, call, "onMessage")) channels_.push_back(*channel);
        return true;
      }
      if (call.command != "echo") return false;
      if (call.args.is_bytes())
        call.responder->resolve(json{{"bytes", call.args.as_bytes()}});
      else
        call.responder->resolve(call.args.as_json());
      return true;
    });
    ASSERT_TRUE(h_.app->create_window({}));
  }

  // Returns the texts of the scripts sent so far, oldest first, and checks on the way that each
  // went to "main", the one window the fixture creates. The list keeps growing during a test, so
  // callers compare against its earlier length or index into it.
  std::vector<std::string> scripts() {
    std::vector<std::string> out;
    for (auto& [window, script] : h_.backend->scripts()) {
      EXPECT_EQ(window, "main");
      out.push_back(script);
    }
    return out;
  }

  // Declared first and therefore destroyed last: the held responders and channels below are
  // released while the app still exists.
  headless::HeadlessApp h_;
  int handled_ = 0;
  std::vector<std::shared_ptr<Responder>> held_;  // calls of "hold", answered by the test
  std::vector<Channel> channels_;                 // their channels
};

}  // namespace

// These messages get no answer at all, not even those that name a usable callback:
// {"cmd":7,"callback":1} is whole JSON but has no command string. That differs from broken JSON,
// which is rejected through its callback if one can be found.
TEST_F(Bridge, MalformedMessagesAreDroppedWithoutACallOrAnAnswer) {
  // The callback has to be a non-negative whole number, so -1, 1.5 and the string "1" all fail to
  // parse.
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
    // A std::string, not a char pointer, because some texts hold a NUL byte and would be cut
    // there. With callback 10 the JSON before the NUL is 40 characters long, which is why the
    // error must name column 41.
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
  // The backend keeps the earlier scripts, so each round looks only at those added after the first
  // `seen` ones.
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
    // Exactly one rejection per faulty text; the assertion also guards the access to sent[0]
    // below.
    ASSERT_EQ(sent.size(), 1u) << c.message;
    auto answer = bridge::read_answer_script(sent[0]);
    ASSERT_TRUE(answer) << sent[0];
    EXPECT_EQ(answer->callback, *c.callback);
    EXPECT_FALSE(answer->ok);
    // The rejection value is itself JSON, a quoted string, so it is parsed once to get the plain
    // text the reason is searched in.
    auto text = json::parse(answer->value_json).get<std::string>();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // The page should see a readable reason without the JSON library's own exception tag in it.
    EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
  }
  EXPECT_EQ(handled_, 0);
}

// The first line break ends the document and the second ends the address; whatever follows is the
// message, with its own line breaks kept. The address may be empty, but a text without a second
// line break is refused. A document is 32 lower-case hex digits: upper case, 31 digits or 33
// digits are turned down.
TEST(BridgeMessages, ThePostedTextCarriesTheCallersDocumentAndAddressBeforeTheMessage) {
  const std::string doc = kDocument;
  struct Case {
    std::string text;
    std::optional<std::array<std::string, 3>> posted;  // document, address, message
  } cases[] = {
      {doc + "\ntorvane://localhost/index.html\n{\"cmd\":\"x\"}",
       {{doc, "torvane://localhost/index.html", "{\"cmd\":\"x\"}"}}},
      {doc + "\nhttp://127.0.0.1:9/\n{\"a\":\"\n\"}\n", {{doc, "http://127.0.0.1:9/", "{\"a\":\"\n\"}\n"}}},
      {doc + "\n\n{}", {{doc, "", "{}"}}},
      {doc + "\ntorvane://localhost/index.html", std::nullopt},
      // No document, or one that the relay never makes.
      {"torvane://localhost/index.html\n{\"cmd\":\"x\"}", std::nullopt},
      {"\ntorvane://localhost/index.html\n{}", std::nullopt},
      {"0123456789ABCDEF0123456789ABCDEF\ntorvane://localhost/\n{}", std::nullopt},
      {doc + "0\ntorvane://localhost/\n{}", std::nullopt},
      {doc.substr(1) + "\ntorvane://localhost/\n{}", std::nullopt},
      {"\"+alert(1)+\"456789abcdef0123456789abcdef\ntorvane://localhost/\n{}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto posted = bridge::read_posted(c.text);
    // Presence is compared first, so once `posted` holds a value c.posted can be read without a
    // further check.
    ASSERT_EQ(posted.has_value(), c.posted.has_value()) << c.text;
    if (!posted) continue;
    EXPECT_EQ(posted->document, (*c.posted)[0]);
    EXPECT_EQ(posted->page_url, (*c.posted)[1]);
    EXPECT_EQ(posted->message, (*c.posted)[2]);
  }
}

TEST_F(Bridge, ArgumentsComeFromPayloadOrFromBase64Bytes) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* message;
    // The variant compares the kind as well as the content, so an empty byte body does not pass
    // for an empty JSON object. A missing payload becomes {}, while an explicit null stays null.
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

TEST_F(Bridge, AnswersAreScriptsThatSettleThePagesCallbackInTheCallingDocument) {
  h_.backend->post_message("main", kLocal, R"({"cmd":"echo","callback":7,"payload":{"a":"\u00e9\""}})");
  h_.backend->post_message("main", kLocal, R"({"cmd":"echo","callback":8,"bytes":"AP8="})");
  h_.backend->post_message("main", kLocal, R"({"cmd":"nope","callback":18446744073709551615})");
  const std::string route = "window.__TORVANE_ROUTE__&&window.__TORVANE_ROUTE__(\"" + h_.backend->document("main") + "\",";
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           route + R"("{\"callback\":7,\"ok\":true,\"value\":{\"a\":\"é\\\"\"}}"))",
                           route + R"("{\"callback\":8,\"ok\":true,\"value\":{\"bytes\":[0,255]}}"))",
                           route + R"("{\"callback\":18446744073709551615,\"ok\":false,\"value\":\"Command nope not found\"}"))",
                       }));
  for (const auto& script : scripts()) {
    auto back = bridge::read_answer_script(script);
    ASSERT_TRUE(back) << script;
    EXPECT_EQ(back->document, h_.backend->document("main"));
    // Callbacks 7 and 8 were echoed and are ok; the one with the largest number named an unknown
    // command and is not.
    EXPECT_EQ(back->ok, back->callback != 18446744073709551615u);
  }
}

TEST_F(Bridge, CallsMadeAsMessagesRoundTrip) {
  auto bytes = headless::call(*h_.app, "echo", InvokeArgs{std::vector<std::uint8_t>{1, 2, 3, 250}}).get();
  ASSERT_TRUE(bytes.ok) << bytes.json_text;
  EXPECT_EQ(bytes.value(), json({{"bytes", {1, 2, 3, 250}}}));
  // The string holds a parenthesis, commas and the word true, which would mislead a reader that
  // split the script at such marks instead of reading the literal.
  auto text = headless::call(*h_.app, "echo", InvokeArgs{json{{"s", "a)b,true,"}}}).get();
  ASSERT_TRUE(text.ok);
  EXPECT_EQ(text.value(), json({{"s", "a)b,true,"}}));
  // Answers to the page's own calls are consumed, not left among the scripts.
  EXPECT_TRUE(scripts().empty());
}

// The text </script> goes into the literal unchanged. An event is a callback message whose body
// has the fields "event" and "payload".
TEST(BridgeScripts, EventScriptCallsTheHandlerOfOneDocumentWithEventAndPayload) {
  const std::string script = bridge::event_script(kDocument, 42, "chat-stream-delta", json{{"delta", "</script>"}});
  EXPECT_EQ(script,
            "window.__TORVANE_ROUTE__&&window.__TORVANE_ROUTE__(\"0123456789abcdef0123456789abcdef\","
            R"("{\"handler\":42,\"message\":{\"event\":\"chat-stream-delta\",\"payload\":{\"delta\":\"</script>\"}}}"))");
  auto back = bridge::read_callback_script(script);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->document, kDocument);
  EXPECT_EQ(back->handler, 42u);
  EXPECT_EQ(back->message, json({{"event", "chat-stream-delta"}, {"payload", {{"delta", "</script>"}}}}));
  // An event script names a handler, not a callback, so the answer reader must not take it for an
  // answer.
  EXPECT_FALSE(bridge::read_answer_script(script));
}

// One message written out once for several listeners: each script reads back
// as that listener's handler with the whole message, whatever the message holds.
TEST(BridgeScripts, ACallbackMessageWrittenOnceReachesEachHandlerWhole) {
  // Bodies that are easy to spoil when JSON is put inside a string literal: quotes, backslashes,
  // control characters, U+2028, and bytes that are not valid UTF-8.
  const json messages[] = {
      json::object(),
      json{{"event", "chat-stream-delta"}, {"payload", {{"delta", "\"quoted\" \\ </script> \u2028 \x01\t\n"}}}},
      json{{"event", "e"}, {"payload", "端口 ✅ \xff\xfe cut"}},
      json{{"event", "e"}, {"payload", {1, nullptr, true, 2.5, json::array()}}},
  };
  // A named string because the pairs below hold only a string_view to it; the text must outlive
  // the loop.
  const std::string other = "fedcba9876543210fedcba9876543210";
  for (const auto& message : messages) {
    // The body is written once here, and script() adds document and handler for each listener.
    // kDocument comes again after another document, so a script that left traces in the shared
    // body would show up.
    const bridge::CallbackMessage written(message);
    for (auto [document, handler] : {std::pair<std::string_view, std::uint64_t>{kDocument, 1},
                                     {other, 18446744073709551615u}, {kDocument, 42}}) {
      std::string script = written.script(document, handler);
      EXPECT_EQ(script, bridge::callback_script(document, handler, message));
      auto back = bridge::read_callback_script(script);
      ASSERT_TRUE(back) << script;
      EXPECT_EQ(back->document, document);
      EXPECT_EQ(back->handler, handler);
      // Compared with the message after its own trip through to_compact, not with the original,
      // since the bytes \xff\xfe need not survive being written as JSON text.
      EXPECT_EQ(back->message, json::parse(to_compact(message))) << script;
    }
  }
}

TEST(BridgeScripts, ReadingAnswerScriptsRejectsOtherScripts) {
  const std::string route = "window.__TORVANE_ROUTE__&&window.__TORVANE_ROUTE__(\"";
  const std::string doc = kDocument;
  // Each text but the first two and the last differs from a readable answer in one place: a
  // missing or non-numeric callback, `maybe` for a boolean, a lost closing parenthesis, a bad
  // document, or an object where the string literal belongs.
  const std::string cases[] = {
      "",
      bridge::callback_script(kDocument, 1, json::object()),
      route + doc + R"x(","{\"callback\":,\"ok\":true,\"value\":1}"))x",
      route + doc + R"x(","{\"callback\":1,\"ok\":maybe,\"value\":1}"))x",
      route + doc + R"x(","{\"callback\":x,\"ok\":true,\"value\":1}"))x",
      route + doc + R"x(","{\"callback\":1,\"ok\":true,\"value\":1}")x",
      route + doc + R"x(","{\"callback\":1,\"ok\":true,\"value\":1)"))x",
      route + doc.substr(1) + R"x(x","{\"callback\":1,\"ok\":true,\"value\":1}"))x",
      route + doc + R"x(",{"callback":1,"ok":true,"value":1}))x",
      "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.answer(1,true,1)",
  };
  // The unspoiled form must be readable; otherwise the rejections below could come from a mistake
  // in the shared prefix.
  EXPECT_TRUE(bridge::read_answer_script(route + doc + R"x(","{\"callback\":1,\"ok\":true,\"value\":1}"))x"));
  for (const auto& script : cases) EXPECT_FALSE(bridge::read_answer_script(script)) << script;
}

// Only a whole route script is taken apart: its message literal goes into a
// joined script as one array element, so anything else in its place would
// change what the joined script does.
TEST(BridgeScripts, RoutedPartsTakeApartOnlyWholeRouteScripts) {
  const std::string route = "window.__TORVANE_ROUTE__&&window.__TORVANE_ROUTE__(\"";
  const std::string doc = kDocument;
  // Only the shape of the literal counts, not its content, so "x" is accepted though it is no JSON
  // message. In "a\" the last quote is escaped and the literal never ends, whereas in "a\\" the
  // backslash is the escaped one and the quote closes it.
  const struct {
    std::string script;
    const char* message_literal;  // null: not a route script
  } cases[] = {
      {bridge::answer_script(kDocument, 3, true, R"({"a":"\")\\"})"),
       R"("{\"callback\":3,\"ok\":true,\"value\":{\"a\":\"\\\")\\\\\"}}")"},
      {bridge::event_script(kDocument, 4, "e", json("line\nfeed")),
       R"("{\"handler\":4,\"message\":{\"event\":\"e\",\"payload\":\"line\\nfeed\"}}")"},
      {route + doc + R"(",""))", R"("")"},
      {"", nullptr},
      {"1+1", nullptr},
      {route + doc + R"(",")", nullptr},
      {route + doc + R"(","x"))", R"("x")"},
      {route + doc + R"(","a"+alert(1)+"b"))", nullptr},
      {route + doc + R"(","a\"))", nullptr},
      {route + doc + R"(","a\\"))", R"("a\\")"},
      {route + doc + R"(",1))", nullptr},
      {route + doc + R"(","a");alert(1))", nullptr},
      {route + doc.substr(1) + R"(x","a"))", nullptr},
      {route + doc.substr(1) + R"(","a"))", nullptr},
  };
  for (const auto& c : cases) {
    auto parts = bridge::routed_parts(c.script);
    if (!c.message_literal) {
      EXPECT_FALSE(parts) << c.script;
      continue;
    }
    ASSERT_TRUE(parts) << c.script;
    EXPECT_EQ(parts->document, kDocument);
    // The literal comes back with its quotes and escapes as written, ready to be put into another
    // script without being encoded again.
    EXPECT_EQ(parts->message_literal, c.message_literal) << c.script;
  }
}

TEST_F(Bridge, DeeplyNestedMessagesAreRefusedBeforeAnythingCopiesThem) {
  // The call object around the payload counts as one level, so kMaxJsonDepth - 1 arrays inside it
  // reach the limit exactly.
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
  // The rejections come in posting order, so the script at index 0 carries callback 1 and the one
  // at index 1 carries callback 2.
  for (std::uint64_t i = 0; i < 2; ++i) {
    auto answer = bridge::read_answer_script(scripts()[i]);
    ASSERT_TRUE(answer) << scripts()[i];
    EXPECT_EQ(answer->callback, i + 1);
    EXPECT_FALSE(answer->ok);
    EXPECT_NE(answer->value_json.find("recursion limit exceeded"), std::string::npos) << scripts()[i];
  }
  // The deepest message that is taken: the call object and its payload.
  h_.backend->post_message("main", kLocal, R"({"cmd":"echo","callback":3,"payload":)" + at_limit + "}");
  EXPECT_EQ(handled_, 1);
  ASSERT_EQ(scripts().size(), 3u);
  EXPECT_EQ(scripts()[2], bridge::answer_script(h_.backend->document("main"), 3, true, at_limit));
}

// A reload while calls run: the new document numbers its calls from 1 again,
// so the answer to a call of the document before it carries the same number
// as a call of the new one, and must not settle it; nor may a channel of the
// earlier document reach the new one.
TEST_F(Bridge, AnswersAndChannelMessagesGoOnlyToTheDocumentThatMadeTheCall) {
  // The callback future of this call is kept to show later that it stays open. The argument also
  // hands over a channel, which the handler stores.
  auto earlier = headless::call(*h_.app, "hold", InvokeArgs{json{{"onMessage", "__CHANNEL__:1"}}});
  ASSERT_EQ(held_.size(), 1u);
  ASSERT_EQ(channels_.size(), 1u);
  const std::string earlier_document = h_.backend->document("main");

  h_.backend->new_document("main");
  ASSERT_NE(h_.backend->document("main"), earlier_document);
  // Sent without a channel, so channels_ still holds just the one of the earlier document.
  auto current = headless::call(*h_.app, "hold");
  ASSERT_EQ(held_.size(), 2u);

  held_[0]->resolve(json(nullptr));  // a folder chooser that was cancelled
  channels_[0].send(json("for the earlier document"));
  // A wait of zero seconds only asks for the state. Neither call may be settled: not the current
  // one, which shares the callback number, nor the earlier one, whose document is gone.
  EXPECT_EQ(current.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(earlier.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(scripts().empty());
  // The two scripts were made, but for a document that is no longer loaded, so the backend lists
  // them apart. They stand in the order of the calls above: the answer first, then the channel
  // message.
  auto stale = h_.backend->stale_scripts();
  ASSERT_EQ(stale.size(), 2u);
  auto answer = bridge::read_answer_script(stale[0].second);
  ASSERT_TRUE(answer) << stale[0].second;
  EXPECT_EQ(answer->document, earlier_document);
  EXPECT_EQ(answer->callback, 1u);
  auto message = bridge::read_callback_script(stale[1].second);
  ASSERT_TRUE(message) << stale[1].second;
  EXPECT_EQ(message->document, earlier_document);

  // Answering the second held call now shows that the stale answer did not use up the number.
  held_[1]->resolve(json{{"accessToken", "for the current document"}});
  auto settled = current.get();
  ASSERT_TRUE(settled.ok);
  EXPECT_EQ(settled.value(), json({{"accessToken", "for the current document"}}));
}
