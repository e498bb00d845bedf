#pragma once
// The page bridge's wire format. A page posts one message per call,
// {"cmd": name, "callback": id, "payload": value} or, for a byte body,
// {"cmd", "callback", "bytes": base64}; the shell answers and sends events by
// evaluating scripts in the page. A backend only carries these strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/invoke.hpp"

namespace torvane::shell {
class App;
}

namespace torvane::shell::bridge {

struct PageCall {
  std::string command;
  std::uint64_t callback = 0;
  InvokeArgs args;
};

// Reads one posted message as JSON; a text that is no JSON gives the JSON
// reader's message.
Result<json> read_message(std::string_view message);
// The top-level "callback" of a message that read_message refused, when the
// reader came that far: the call can then still be answered.
std::optional<std::uint64_t> find_callback(std::string_view message);
// The call a message holds. A message without a string "cmd" or an unsigned
// "callback" is malformed; without "payload" or "bytes" the arguments are {}.
Result<PageCall> call_from(json message);
// Both steps.
Result<PageCall> parse_call(std::string_view message);

// What the web view's relay posts: the address of the document that made the
// call, a line feed, and the call's message. Addresses hold no line feed.
struct Posted {
  std::string_view page_url;
  std::string_view message;
};
std::optional<Posted> read_posted(std::string_view text);
// The message a page posts for a call.
std::string call_message(const std::string& command, std::uint64_t callback, const InvokeArgs& args);

// Settles the page's pending call: resolves it with, or rejects it with, the
// JSON value.
std::string answer_script(std::uint64_t callback, bool ok, std::string_view value_json);
// Runs the page's callback `handler` with the message (channels use it).
std::string callback_script(std::uint64_t handler, const json& message);
// Runs the page's event handler with {"event": name, "payload": value}.
std::string event_script(std::uint64_t handler, const std::string& event, const json& payload);

// An answer script read back (the page's side, for a backend without one).
struct PageAnswer {
  std::uint64_t callback = 0;
  bool ok = false;
  std::string value_json;
};
std::optional<PageAnswer> read_answer_script(std::string_view script);

// Hands a message that the page in `window_label` at `page_url` posted to the
// application's call check; the answer is evaluated in the same window. A
// text that is no JSON is rejected with the reader's error when its callback
// can be found; any other malformed message is logged and dropped.
void deliver(App& app, const std::string& window_label, const std::string& page_url, std::string_view message);

}  // namespace torvane::shell::bridge
