#include <gtest/gtest.h>

#include <sys/resource.h>

#include <future>
#include <sstream>

#include "base/log.hpp"
#include "chat/messages.hpp"
#include "chat/send_chat_message.hpp"
#include "chat/turn_end.hpp"
#include "chat/workspace_description.hpp"
#include "integration/chat/fake_chat_service.hpp"
#include "unit/chat/chat_fixture.hpp"
#include "unit/special_files.hpp"

using namespace torvane;
using namespace torvane::chat;
using namespace torvane::chat::testing;

namespace {

class StreamTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    set_credentials(R"({"keys":{"deepseek":"sk-test-key"}})");
    service_ = std::make_unique<FakeChatService>(tmp_ / "fake-chat.log");
    ASSERT_TRUE(service_->ready()) << read_file(tmp_ / "fake-chat.log");
    session_ = make_session((tmp_ / "work").string());
  }
  void TearDown() override {
    service_.reset();
    ChatTest::TearDown();
  }

  // One turn against the fake with a single streamed script.
  Result<ordered_json> turn_with_chunks(const json& chunks, const std::string& prompt = "hello",
                                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    service_->set_scripts(json::array({{{"chunks", chunks}}}));
    return send(prompt, timeout);
  }
  Result<ordered_json> send(const std::string& prompt, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                            const std::string& session = "") {
    return send_chat_message(app_events(), session.empty() ? session_ : session, prompt, std::nullopt, std::nullopt,
                             ChatService{service_->base_url(), timeout});
  }

  // The stages of this session's events, in order.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (auto& e : events_of(session_)) out.push_back(e["stage"]);
    return out;
  }

  std::unique_ptr<FakeChatService> service_;
  std::string session_;
};

}  // namespace

TEST_F(StreamTest, ReasoningOnlyStreamTakesTheAnswerAfterTheLastMarker) {
  auto reply = turn_with_chunks(json::array({text_chunk(delta_line({{"reasoning_content", "abc</thinking>"}})),
                                             text_chunk(delta_line({{"reasoning_content", " The answer "}})),
                                             text_chunk("data: [DONE]\n\n")}));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(to_compact(*reply),
            R"({"text":"The answer","thinking":"abc</thinking> The answer ","model":"deepseek-reasoner","usage":null})");

  auto ev = events_of(session_);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(to_compact(ev[0]), R"({"delta":"","sessionId":")" + session_ +
                                   R"(","stage":"thinking","statusText":"Thinking & analyzing context...","thinkingDelta":""})");
  EXPECT_EQ(to_compact(ev[1]), R"({"delta":"","sessionId":")" + session_ +
                                   R"(","stage":"thinking","statusText":"Thinking...","thinkingDelta":"abc</thinking>"})");
  EXPECT_EQ(ev[2]["thinkingDelta"], " The answer ");
  EXPECT_EQ(to_compact(ev[3]), R"({"delta":"","fullText":"The answer","sessionId":")" + session_ +
                                   R"(","stage":"done","statusText":"Completed","thinkingDelta":""})");

  auto lines = message_lines(session_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["message"]["role"], "assistant");
  EXPECT_EQ(lines[1]["message"]["content"],
            json::parse(R"([{"thinking":"abc</thinking> The answer ","type":"thinking"},{"text":"The answer","type":"text"}])"));
}

TEST_F(StreamTest, LengthFinishAppendsTheNoticeToTheFinalTextsOnly) {
  auto reply = turn_with_chunks(json::array({text_chunk(delta_line({{"content", "part one"}})),
                                             text_chunk(delta_line({{"content", ", two \xE2\x9C\x85"}}, "length"))}));
  ASSERT_TRUE(reply.ok()) << reply.error();
  std::string expected = "part one, two" + std::string(kTruncationNotice);
  EXPECT_EQ((*reply)["text"], expected);
  EXPECT_TRUE((*reply)["thinking"].is_null());
  auto ev = events_of(session_);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1]["delta"], "part one");
  EXPECT_EQ(ev[2]["stage"], "generating");
  EXPECT_EQ(ev[2]["delta"], ", two \xE2\x9C\x85");  // relayed unchanged
  EXPECT_EQ(ev[3]["fullText"], expected);
  auto lines = message_lines(session_);
  ASSERT_EQ(lines.size(), 2u);
  // No reasoning: the recorded line has no thinking part.
  EXPECT_EQ(lines[1]["message"]["content"], json::array({{{"text", expected}, {"type", "text"}}}));
}

TEST_F(StreamTest, LineRulesOverTheWire) {
  // "[DONE]" with further lines in the same chunk, then the body ends.
  auto reply = turn_with_chunks(json::array(
      {text_chunk(delta_line({{"content", "a"}}) + "data: [DONE]\n" + delta_line({{"content", "never"}}))}));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["text"], "a");

  // The same lines followed by another chunk are examined.
  reply = turn_with_chunks(json::array({text_chunk(delta_line({{"content", "a"}}) + "data: [DONE]\n" +
                                                   delta_line({{"content", "b"}})),
                                        text_chunk(": keep-alive\n", 50)}));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["text"], "ab");

  // Repeated prefixes, CR LF, a character split across chunks, a last line without line feed.
  reply = turn_with_chunks(json::array(
      {text_chunk("data:data:" + json{{"choices", {{{"delta", {{"content", "1"}}}}}}}.dump() + "\r\n\r\n"),
       text_chunk("data: data:" + json{{"choices", {{{"delta", {{"content", "X"}}}}}}}.dump() + "\r\n"),
       {{"hex", "646174613a207b2263686f69636573223a5b7b2264656c7461223a7b22636f6e74656e74223a2232c3"}},
       {{"hex", "a9227d7d5d7d0a"}, {"delayMs", 30}},
       text_chunk(delta_line({{"content", "3"}}) + "data: " + json{{"choices", {{{"delta", {{"content", "Z"}}}}}}}.dump(), 30)}));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["text"], "12\xEF\xBF\xBD\xEF\xBF\xBD" "3");
}

TEST_F(StreamTest, ErrorStatusRecordsTheErrorAndFails) {
  std::string body = R"({"error":{"message":"Authentication Fails","type":"authentication_error"}})";
  service_->set_scripts(json::array({{{"status", 401}, {"body", body}}}));
  auto reply = send_chat_message(app_events(), session_, "hi", std::string("auto"), std::string("off"),
                                 ChatService{service_->base_url(), std::chrono::seconds(20)});
  ASSERT_FALSE(reply.ok());
  std::string text = "DeepSeek API Error (deepseek-chat): " + body;
  EXPECT_EQ(reply.error(), text);
  auto ev = events_of(session_);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(to_compact(ev[1]), json({{"delta", "[Error]: " + text},
                                     {"sessionId", session_},
                                     {"stage", "error"},
                                     {"statusText", "Error occurred"},
                                     {"thinkingDelta", ""}})
                                   .dump());
  auto lines = message_lines(session_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["message"]["content"], json::array({{{"text", text}, {"type", "text"}}}));
  EXPECT_EQ(reply.error().find("sk-test-key"), std::string::npos);
}

// The service's time limit is a limit on silence. These tests scale the
// program's 90 s down through ChatService: a reply longer than the limit in
// all but never silent that long is taken whole; a silence longer fails.
TEST_F(StreamTest, ReplyLongerThanTheLimitIsTakenWholeWhileItKeepsComing) {
  json chunks = json::array();
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    const std::string piece = "p" + std::to_string(i) + " ";
    chunks.push_back(text_chunk(delta_line({{"content", piece}}), 400));  // 4.8 s in all
    expected += piece;
  }
  const auto started = std::chrono::steady_clock::now();
  auto reply = turn_with_chunks(chunks, "hello", std::chrono::milliseconds(2000));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4000));
  EXPECT_EQ((*reply)["text"], expected);
  EXPECT_EQ(stages().back(), "done");
  auto lines = message_lines(session_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["message"]["content"], json::array({{{"text", expected}, {"type", "text"}}}));
}

TEST_F(StreamTest, TimeOutWhileStreamingDropsTheTurn) {
  auto reply = turn_with_chunks(json::array({text_chunk(delta_line({{"content", "early"}})),
                                             text_chunk(delta_line({{"content", "late"}}), 3000)}),
                                "hello", std::chrono::milliseconds(800));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().rfind("Stream read error: Operation timed out after ", 0), 0u) << reply.error();
  EXPECT_TRUE(reply.error().ends_with(" bytes received")) << reply.error();
  EXPECT_EQ(stages(), (std::vector<std::string>{"thinking", "generating"}));
  auto lines = message_lines(session_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["message"]["role"], "user");
}

TEST_F(StreamTest, ErrorBodyIsKeptUpTo64KiBAndNotReadFurther) {
  // 4 MiB of error body; only its first 64 KiB make the error text.
  service_->set_scripts(json::array(
      {{{"status", 500}, {"chunks", json::array({{{"text", std::string(1024, 'e')}, {"repeat", 4096}}})}}}));
  auto reply = send("hello");
  ASSERT_FALSE(reply.ok());
  const std::string prefix = "DeepSeek API Error (";
  ASSERT_EQ(reply.error().rfind(prefix, 0), 0u) << reply.error().substr(0, 200);
  const std::string body = reply.error().substr(reply.error().find("): ") + 3);
  EXPECT_EQ(body, std::string(64 * 1024, 'e'));
  auto lines = message_lines(session_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["message"]["content"][0]["text"], reply.error());
}

TEST_F(StreamTest, FailureBeforeTheResponseHead) {
  service_->set_scripts(json::array({{{"headDelayMs", 3000}, {"chunks", json::array()}}}));
  auto reply = send("hello", std::chrono::milliseconds(800));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().rfind("API request failed: ", 0), 0u) << reply.error();
  EXPECT_NE(reply.error().find("; is_connect=false; is_timeout=true"), std::string::npos) << reply.error();
  EXPECT_EQ(stages(), std::vector<std::string>{"thinking"});

  // Nobody listens: a connection error.
  auto refused = send_chat_message(app_events(), session_, "hello", std::nullopt, std::nullopt,
                                   ChatService{"http://127.0.0.1:1", std::chrono::seconds(5)});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("; is_connect=true; is_timeout=false"), std::string::npos) << refused.error();
  EXPECT_EQ(message_lines(session_).size(), 2u);  // the two user turns only
}

TEST_F(StreamTest, ThinkingIsNullWithoutReasoningAndEmptyForEmojiOnlyReasoning) {
  auto none = turn_with_chunks(json::array({text_chunk(delta_line({{"content", "plain"}}))}));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE((*none)["thinking"].is_null());

  auto emoji = turn_with_chunks(json::array({text_chunk(delta_line({{"reasoning_content", "\xF0\x9F\x9A\x80"}})),
                                             text_chunk(delta_line({{"content", "ok"}}))}));
  ASSERT_TRUE(emoji.ok());
  EXPECT_EQ((*emoji)["thinking"], "");
  EXPECT_EQ((*emoji)["text"], "ok");
}

TEST_F(StreamTest, SendsTheExactBodyAndHeaders) {
  fs::path work = tmp_ / "work";
  write_file(work / "package.json", R"({"name":"demo"})");
  write_file(work / "src" / "app.js", "console.log('hi');\n");
  std::string project = work.filename().string();
  // History: an earlier exchange recorded in the session.
  ASSERT_TRUE(storage::append_session_message(session_, "user", "first question", std::nullopt).ok());
  ASSERT_TRUE(storage::append_session_message(session_, "assistant", "first answer", std::string("why")).ok());

  service_->set_scripts(json::array({{{"chunks", json::array({text_chunk(delta_line({{"content", "fine"}}))})}}}));
  std::string prompt = "please review (src/app.js), thanks";
  auto reply = send_chat_message(app_events(), session_, prompt, std::string("deepseek-v4"), std::nullopt,
                                 ChatService{service_->base_url(), std::chrono::seconds(20)});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["model"], "deepseek-v4-pro");

  auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& req = requests[0];
  EXPECT_EQ(req["method"], "POST");
  EXPECT_EQ(req["url"], "/chat/completions");
  EXPECT_EQ(req["headers"]["content-type"], "application/json");
  EXPECT_EQ(req["headers"]["authorization"], "Bearer sk-test-key");

  std::string cwd = work.string();
  auto session = storage::read_session_messages(session_);
  std::string system = build_system_prompt(
      cwd, chat::build_workspace_context(cwd, session->at("project").get<std::string>(), prompt),
      chat::attach_mentioned_files(cwd, prompt));
  EXPECT_NE(system.find("package.json"), std::string::npos);
  EXPECT_NE(system.find("### File: `src/app.js`\n```\nconsole.log('hi');\n\n```"), std::string::npos) << system;
  std::string expected = R"({"max_tokens":8192,"messages":[)" + json{{"content", system}, {"role", "system"}}.dump() +
                         R"(,{"content":"first question","role":"user"},{"content":"first answer","role":"assistant"},)" +
                         json{{"content", prompt}, {"role", "user"}}.dump() + R"(],"model":"deepseek-v4-pro","stream":true})";
  EXPECT_EQ(req["body"].get<std::string>(), expected);
}

TEST_F(StreamTest, AHostileWorkingFolderNeverReachesTheRequest) {
  fs::path work = tmp_ / "work";
  const std::string secret = "-----BEGIN OPENSSH PRIVATE KEY----- never sent";
  write_file(home_ / ".ssh" / "id_rsa", secret);
  fs::create_directories(work);
  fs::create_symlink(home_ / ".ssh" / "id_rsa", work / "README.md");
  fs::create_symlink(root_ / "credentials.json", work / ".env.example");
  test_support::link_to_endless_bytes(work / "Cargo.toml");
  ASSERT_TRUE(test_support::make_fifo(work / "package.json"));

  service_->set_scripts(json::array({{{"chunks", json::array({text_chunk(delta_line({{"content", "fine"}}))})}}}));
  auto reply = test_support::answer_of([&] { return send("hello"); }, {work / "package.json"});
  ASSERT_TRUE(reply) << "the turn waited on the pipe";
  ASSERT_TRUE(reply->ok()) << reply->error();
  auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string body = requests[0]["body"];
  EXPECT_NE(body.find("Workspace File Tree"), std::string::npos);
  EXPECT_EQ(body.find("never sent"), std::string::npos);
  EXPECT_EQ(body.find("sk-test-key"), std::string::npos);
}

// A cloned repository whose names lead out of it: the file the prompt names
// links to a secret, another to the process's environment (which holds the
// key this test binary is started with), the well-known files link out too,
// and a folder of the tree links to the home folder.
TEST_F(StreamTest, LinksOutOfTheWorkingFolderNeverReachTheRequest) {
  const fs::path work = tmp_ / "work";
  const fs::path credentials = home_ / ".aws" / "credentials";
  write_file(credentials, "aws_secret_access_key = never-sent");
  write_file(home_ / "keys" / "id_ed25519", "private");
  write_file(home_ / "Documents" / "tax-return-2026.pdf", "pdf");
  write_file(work / "conf" / "app.ini", "[inside]");
  write_file(tmp_ / "notes.txt", "my own notes");
  fs::create_symlink(credentials, work / "config.example.ini");
  fs::create_symlink("/proc/self/environ", work / "env.sample");
  fs::create_symlink(credentials, work / "README.md");
  fs::create_symlink("/proc/self/environ", work / ".env.example");
  fs::create_symlink(home_, work / "docs");
  fs::create_symlink("conf", work / "settings");
  const std::string notes = (tmp_ / "notes.txt").string();

  service_->set_scripts(json::array({{{"chunks", json::array({text_chunk(delta_line({{"content", "fine"}}))})}}}));
  auto reply = send("What does config.example.ini configure? See env.sample, settings/app.ini and " + notes);
  ASSERT_TRUE(reply.ok()) << reply.error();
  auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string system = json::parse(requests[0]["body"].get<std::string>())["messages"][0]["content"];

  for (const char* outside : {"never-sent", "id_ed25519", "tax-return-2026.pdf", "Documents", "sk-environ-key"})
    EXPECT_EQ(system.find(outside), std::string::npos) << outside << " in\n" << system;
  std::istringstream environ_entries(read_file("/proc/self/environ"));
  for (std::string entry; std::getline(environ_entries, entry, '\0');)
    if (!entry.empty()) {
      EXPECT_EQ(system.find(entry), std::string::npos) << entry;
    }
  // What stays inside, and what the user named by its whole path, is kept.
  EXPECT_NE(system.find("📄 docs (" + std::to_string(home_.string().size()) + " B)\n📄 env.sample (18 B)\n📁 settings/\n  📄 app.ini (8 B)"),
            std::string::npos) << system;
  EXPECT_NE(system.find("### File: `settings/app.ini`\n```\n[inside]\n```"), std::string::npos) << system;
  EXPECT_NE(system.find("### File: `" + notes + "`\n```\nmy own notes\n```"), std::string::npos) << system;
}

TEST_F(StreamTest, TwoSessionsStreamAtOnceWithTheirOwnEvents) {
  std::string other = make_session((tmp_ / "other").string());
  json slow = json::array();
  for (int i = 0; i < 5; ++i) slow.push_back(text_chunk(delta_line({{"content", "A" + std::to_string(i)}}), 40));
  json fast = json::array();
  for (int i = 0; i < 5; ++i) fast.push_back(text_chunk(delta_line({{"content", "B" + std::to_string(i)}}), 25));
  service_->set_scripts(json::array({{{"match", "prompt-one"}, {"chunks", slow}}, {{"match", "prompt-two"}, {"chunks", fast}}}));

  auto one = std::async(std::launch::async, [&] { return send("prompt-one"); });
  auto two = std::async(std::launch::async, [&] { return send("prompt-two", std::chrono::seconds(20), other); });
  auto r1 = one.get();
  auto r2 = two.get();
  ASSERT_TRUE(r1.ok()) << r1.error();
  ASSERT_TRUE(r2.ok()) << r2.error();
  EXPECT_EQ((*r1)["text"], "A0A1A2A3A4");
  EXPECT_EQ((*r2)["text"], "B0B1B2B3B4");
  for (auto [id, letter] : {std::pair<std::string, char>{session_, 'A'}, {other, 'B'}}) {
    auto ev = events_of(id);
    ASSERT_EQ(ev.size(), 7u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ev[1 + i]["delta"], std::string(1, letter) + std::to_string(i));
    EXPECT_EQ(ev[6]["stage"], "done");
  }
  EXPECT_EQ(message_lines(session_).size(), 2u);
  EXPECT_EQ(message_lines(other).size(), 2u);
}

TEST_F(StreamTest, NoLogLineCarriesTheKey) {
  std::mutex m;
  std::vector<std::string> lines;
  log::set_sink([&](log::Level, std::string_view target, std::string_view message) {
    std::lock_guard lock(m);
    lines.push_back(std::string(target) + ": " + std::string(message));
  });
  // A turn that streams, one the service refuses, one that times out, one without a listener.
  (void)turn_with_chunks(json::array({text_chunk(delta_line({{"content", "ok"}})), text_chunk("data: [DONE]\n\n")}));
  service_->set_scripts(json::array({{{"status", 401}, {"body", R"({"error":{"message":"bad key sk-test-key"}})"}}}));
  (void)send("hi");
  (void)turn_with_chunks(json::array({text_chunk(delta_line({{"content", "late"}}), 3000)}), "hi",
                         std::chrono::milliseconds(500));
  (void)send_chat_message(app_events(), session_, "hi", std::nullopt, std::nullopt,
                          ChatService{"http://127.0.0.1:1", std::chrono::seconds(5)});
  log::set_sink(nullptr);
  for (const auto& line : lines) EXPECT_EQ(line.find("sk-test-key"), std::string::npos) << line;
}

TEST_F(StreamTest, AHundredMegabyteLineEndsTheTurnWithinAMemoryBound) {
  // The peak of the whole test process: the turn must not hold the line.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kBoundKiB = 1024 * 1024;  // the sanitizer's shadow and quarantine
#else
  constexpr long kBoundKiB = 320 * 1024;
#endif
  const std::string open_line = R"(data: {"choices":[{"delta":{"content":")";
  auto reply = turn_with_chunks(json::array({text_chunk(delta_line({{"content", "before"}})), text_chunk(open_line),
                                             {{"text", std::string(64 * 1024, 'x')}, {"repeat", 1600}},
                                             text_chunk("\"}}]}\n\n")}),
                                "hello", std::chrono::seconds(120));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Stream read error: a line of the stream is longer than 16777216 bytes");
  struct rusage usage {};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, kBoundKiB);
  // As for any stream read error, only the user turn is recorded.
  EXPECT_EQ(message_lines(session_).size(), 1u);
}
