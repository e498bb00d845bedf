#pragma once
// The Node.js fake chat-completions service, started for one test.
#include <string>

#include "base/json.hpp"
#include "integration/node_server.hpp"

namespace torvane::chat::testing {

class FakeChatService {
 public:
  explicit FakeChatService(const std::filesystem::path& log_file) : server_("fake-chat-service.mjs", {}, log_file) {}

  bool ready() const { return server_.ready(); }
  std::string base_url() const { return server_.base_url(); }

  void set_scripts(const json& scripts) { (void)server_.control("POST", "/__scripts", scripts.dump()); }
  json requests() { return json::parse(server_.control("GET", "/__requests", std::nullopt)); }

 private:
  test_support::NodeServer server_;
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
