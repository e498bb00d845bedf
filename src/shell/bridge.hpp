#pragma once
// The page bridge's wire format. A page posts one message per call,
// {"cmd": name, "callback": id, "payload": value} or, for a byte body,
// {"cmd", "callback", "bytes": base64}, through the relay, which adds its
// document's identity and address; the shell answers and sends events by
// evaluating scripts, each addressed to one document, in the relay's world.
// An answer is a message for the relay that a backend hands over as such a
// script or, for less work in the web process, beside a small one (see
// Backend::route_message). A backend only carries these strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A document's identity: 32 lower-case hexadecimal digits that the relay
// draws at random when the document starts. The page's own scripts never see
// it, and no later document gets it again.
bool is_document_id(std::string_view text);

// What the web view's relay posts: the identity of the document that made the
// call, a line feed, the document's address, a line feed, and the call's
// message. Addresses hold no line feed. A text without a well-formed identity
// is no posted call.
struct Posted {
  std::string_view document;
  std::string_view page_url;
  std::string_view message;
};
std::optional<Posted> read_posted(std::string_view text);
// The message a page posts for a call.
std::string call_message(const std::string& command, std::uint64_t callback, const InvokeArgs& args);

// Answers and events are scripts for the bridge's world of the window's web
// view, each addressed to one document: the relay hands the message inside to
// the page only while that document is the one shown, so an answer or event
// meant for a document that is gone reaches nobody.
//
// The relay's entry takes the document's identity and the message text: a
// script that hands `message` to `document`,
std::string route_script(std::string_view document, std::string_view message);
// or one that hands it the text held in the script's variable `parameter`
// (a long message travels beside the script instead of as a literal inside
// it, which the web process would have to read as script).
std::string route_call(std::string_view document, std::string_view parameter);
// The message that settles the page's pending call: resolves it with, or
// rejects it with, the JSON value.
std::string answer_message(std::uint64_t callback, bool ok, std::string_view value_json);
// The same as a script.
std::string answer_script(std::string_view document, std::uint64_t callback, bool ok, std::string_view value_json);
// Runs the page's callback `handler` with the message (channels use it).
std::string callback_script(std::string_view document, std::uint64_t handler, const json& message);
// Runs the page's event handler with {"event": name, "payload": value}.
std::string event_script(std::string_view document, std::uint64_t handler, const std::string& event,
                         const json& payload);
// One message for several page callbacks, written out once: script() gives
// what callback_script() gives for the same message, so an event with many
// listeners is serialised once, not once per listener.
class CallbackMessage {
 public:
  explicit CallbackMessage(const json& message);
  std::string script(std::string_view document, std::uint64_t handler) const;

 private:
  // The message's JSON text as it stands inside the script's string literal.
  std::string escaped_;
};

// A script made by one of the three above, taken apart: the document it is
// addressed to and its message, still as the JavaScript string literal the
// script holds. Any other script gives nothing.
struct RoutedParts {
  std::string_view document;
  std::string_view message_literal;
};
std::optional<RoutedParts> routed_parts(std::string_view script);
// One script that hands each message to its document in turn, as the scripts
// the parts came from would one after the other. Evaluating one call with a
// list of strings costs WebKit far less than a statement per message.
std::string route_each_script(const std::vector<RoutedParts>& parts);

// The scripts read back (the page's side, for a backend without one).
struct PageAnswer {
  std::string document;
  std::uint64_t callback = 0;
  bool ok = false;
  std::string value_json;
};
std::optional<PageAnswer> read_answer_script(std::string_view script);
struct PageCallback {
  std::string document;
  std::uint64_t handler = 0;
  json message;
};
std::optional<PageCallback> read_callback_script(std::string_view script);

// Hands a message that the document `document` in `window_label` at
// `page_url` posted to the application's call check; the answer goes back to
// that document. A text that is no JSON is rejected with the reader's error
// when its callback can be found; any other malformed message is logged and
// dropped.
void deliver(App& app, const std::string& window_label, const std::string& document, const std::string& page_url,
             std::string_view message);

}  // namespace torvane::shell::bridge
