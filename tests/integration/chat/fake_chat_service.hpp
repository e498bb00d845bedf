#pragma once
// The Node.js fake chat-completions service, started for one test.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/process.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::chat::testing {

class FakeChatService {
 public:
  explicit FakeChatService(const std::filesystem::path& log_file) : log_(log_file) {
    process::SpawnOptions options;
    options.program = "node";
    options.args = {std::string(TORVANE_SOURCE_DIR) + "/tests/fixtures/fake-chat-service.mjs"};
    options.stdin_stream = process::Stream::null();
    fd_ = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    options.stdout_stream = process::Stream::to_fd(fd_);
    options.stderr_stream = process::Stream::to_fd(fd_);
    auto child = process::spawn(options);
    if (child) child_ = std::move(*child);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (child_ && std::chrono::steady_clock::now() < end) {
      std::string out = storage::testing::read_file(log_);
      auto at = out.find("listening on ");
      if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port_ = std::stoi(out.substr(at + 13));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FakeChatService() {
    if (child_) {
      (void)child_->kill();
      (void)child_->wait();
    }
    if (fd_ >= 0) ::close(fd_);
  }

  bool ready() const { return port_ > 0; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void set_scripts(const json& scripts) { (void)control("POST", "/__scripts", scripts.dump()); }
  json requests() { return json::parse(control("GET", "/__requests", std::nullopt)); }

 private:
  std::string control(const std::string& method, const std::string& path, std::optional<std::string> body) {
    auto client = http::Client::create({std::chrono::seconds(5), true});
    http::Request request{method, base_url() + path, {}, std::move(body)};
    auto response = client->send(request);
    return response ? response->body : std::string("null");
  }

  std::filesystem::path log_;
  int fd_ = -1;
  int port_ = 0;
  std::unique_ptr<process::Child> child_;
};

// One SSE data line carrying a delta.
inline std::string delta_line(const json& delta, const json& finish_reason = nullptr) {
  json choice = {{"delta", delta}, {"index", 0}};
  if (!finish_reason.is_null()) choice["finish_reason"] = finish_reason;
  return "data: " + json{{"choices", json::array({choice})}}.dump() + "\n\n";
}

inline json text_chunk(const std::string& text, int delay_ms = 0) {
  return {{"text", text}, {"delayMs", delay_ms}};
}

}  // namespace torvane::chat::testing
