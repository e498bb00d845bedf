#pragma once
// A temporary HOME and storage root with one session per test, a headless
// application that collects the "chat-stream-delta" events, and session-file
// helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/event_sink.hpp"
#include "base/json.hpp"
#include "support/headless_app.hpp"
#include "storage/sessions/session_commands.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::chat::testing {

namespace fs = std::filesystem;
using storage::testing::read_file;
using storage::testing::ScopedEnv;
using storage::testing::split_lines;
using storage::testing::write_file;

class ChatTest : public storage::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    key_env_.unset();
    no_proxy_env_.set("127.0.0.1,localhost");
    app_ = shell::headless::make_app();
    app_.app->listen("chat-stream-delta", [this](const std::string&, const json& payload) {
      std::lock_guard lock(events_mutex_);
      events_.push_back(payload);
    });
  }

  // The turn's events, emitted through the application as the command does.
  EventSink app_events() {
    return [this](std::string_view event, const json& payload) { app_.app->emit(std::string(event), payload); };
  }

  // A session of this store with the given working folder; answers its id.
  std::string make_session(const std::string& cwd) {
    auto summary = storage::create_shared_session(std::string("chat"), cwd, std::nullopt);
    EXPECT_TRUE(summary.ok()) << summary.error();
    return summary->at("id").get<std::string>();
  }

  void set_credentials(const std::string& text) { write_file(root_ / "credentials.json", text); }

  // The message lines of the session's file, parsed.
  std::vector<json> message_lines(const std::string& session_id) {
    auto session = storage::read_session_messages(session_id);
    EXPECT_TRUE(session.ok());
    fs::path file = session->at("filePath").get<std::string>();
    std::vector<json> lines;
    for (const auto& line : split_lines(read_file(file))) {
      json value = json::parse(line);
      if (value.value("type", "") == "message") lines.push_back(value);
    }
    return lines;
  }

  std::vector<json> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  std::vector<json> events_of(const std::string& session_id) {
    std::vector<json> out;
    for (auto& e : events())
      if (e["sessionId"] == session_id) out.push_back(e);
    return out;
  }

  shell::headless::HeadlessApp app_;
  ScopedEnv key_env_{"DEEPSEEK_API_KEY"};
  ScopedEnv no_proxy_env_{"NO_PROXY"};
  std::mutex events_mutex_;
  std::vector<json> events_;
};

}  // namespace torvane::chat::testing
