/*
 * Translates between the messages of a page and the calls and replies of the shell. On the way in,
 * read_posted splits posted text into document, address and message, and deliver turns a message
 * into an Invoke whose responder routes the result back. On the way out, a script calls the relay
 * with a document id and a string literal holding JSON. The read_ functions take such scripts
 * apart again, and routed_parts with route_each_script merges several into one. Writers and
 * readers rely on the same fixed text layout, so a change to one side has to reach the other.
 */
#include "shell/bridge.hpp"

#include "base/crypto.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "shell/app.hpp"

namespace torvane::shell::bridge {

namespace {
// The relay's entry in the bridge's world: route(document, message text).
constexpr std::string_view kRoute = "window.__TORVANE_ROUTE__&&window.__TORVANE_ROUTE__(\"";
// Its entry for many: route_each([document, message, document, message, ...]).
constexpr std::string_view kRouteEach = "window.__TORVANE_ROUTE_EACH__&&window.__TORVANE_ROUTE_EACH__([";
// The page's side of the messages: {"callback":N,"ok":B,"value":V} settles a
// call, {"handler":N,"message":M} runs a callback.
constexpr std::string_view kAnswerStart = "{\"callback\":";
// answer_message writes these and read_answer_script matches them byte for byte, so an answer with
// other spacing or member order is not read back.
constexpr std::string_view kOkTrue = ",\"ok\":true,\"value\":";
constexpr std::string_view kOkFalse = ",\"ok\":false,\"value\":";
constexpr std::size_t kDocumentIdLength = 32;

// True for "..." with no unescaped quote inside: one string literal, whole.
bool is_one_string_literal(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
  const std::size_t end = literal.size() - 1;
  // `"a","b"` fails at its second quote although it starts and ends with one; `"a\"` fails because
  // the backslash uses up the final quote.
  for (std::size_t i = 1; i < end; ++i) {
    if (literal[i] == '"') return false;
    // An escape takes the next character with it, which must not be the closing quote.
    if (literal[i] == '\\' && ++i == end) return false;
  }
  return true;
}

struct Routed {
  std::string document;
  std::string message;
};

// Undoes route_script: cuts off the prefix and the closing parenthesis, takes the fixed-length id,
// and lets the JSON parser unescape the rest.
std::optional<Routed> read_route_script(std::string_view script) {
  // kRoute ends in a quote, so a script that also ends in ')' is at least one character longer and
  // the length below cannot wrap around.
  if (!text::starts_with(script, kRoute) || script.back() != ')') return std::nullopt;
  std::string_view rest = script.substr(kRoute.size(), script.size() - kRoute.size() - 1);
  if (rest.size() < kDocumentIdLength + 2 || rest.substr(kDocumentIdLength, 2) != "\",") return std::nullopt;
  Routed routed{std::string(rest.substr(0, kDocumentIdLength)), {}};
  if (!is_document_id(routed.document)) return std::nullopt;
  try {
    // The parser refuses anything after the first value, so a second parameter makes the whole
    // script unreadable.
    json literal = json::parse(rest.substr(kDocumentIdLength + 2));
    if (!literal.is_string()) return std::nullopt;
    routed.message = literal.get<std::string>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return routed;
}

}  // namespace

// The document is inserted without escaping and has to be an id that is_document_id accepts; the
// message may hold any characters, as it is written as a string literal.
std::string route_script(std::string_view document, std::string_view message) {
  std::string script(kRoute);
  script += document;
  script += "\",";
  append_json_string(script, message);
  script += ')';
  return script;
}

// The parameter is inserted as it stands, so it must already be a valid script expression.
// routed_parts takes the result only if that expression is a single string literal.
std::string route_call(std::string_view document, std::string_view parameter) {
  std::string script(kRoute);
  script += document;
  script += "\",";
  script += parameter;
  script += ')';
  return script;
}

// Lowercase hex has no quote, backslash or newline, which is why an id can stand unescaped in a
// script and end at a newline in posted text.
bool is_document_id(std::string_view text) {
  if (text.size() != kDocumentIdLength) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

Result<json> read_message(std::string_view message) {
  try {
    // Nesting beyond the limit is refused here, before anything copies the
    // arguments or writes them out again.
    return parse_json_limited(message);
  } catch (const json::exception& e) {
    return err(describe_parse_error(e));
  }
}

// Both steps in one. deliver runs them apart, because it answers a text that cannot be parsed.
Result<PageCall> parse_call(std::string_view message) {
  auto m = read_message(message);
  if (!m) return err(m.error());
  return call_from(std::move(*m));
}

// Takes the message by value so that the payload, which may be large, can be moved out of it. A
// callback of -1, 1.5 or "7" is refused, since the id must be an unsigned number.
Result<PageCall> call_from(json m) {
  if (!m.is_object()) return err("the message is not a JSON object");
  auto callback = m.find("callback");
  if (callback == m.end() || !callback->is_number_unsigned()) return err("the message has no callback id");
  auto cmd = m.find("cmd");
  if (cmd == m.end() || !cmd->is_string()) return err("the message has no command name");
  PageCall call;
  call.command = cmd->get<std::string>();
  call.callback = callback->get<std::uint64_t>();
  // A string under "bytes" wins over "payload"; if "bytes" is something else, the payload is used.
  // With neither, the arguments keep their initial value.
  if (auto bytes = m.find("bytes"); bytes != m.end() && bytes->is_string()) {
    call.args.value = crypto::base64_decode(bytes->get_ref<const std::string&>());
  } else if (auto payload = m.find("payload"); payload != m.end()) {
    call.args.value = std::move(*payload);
  }
  return call;
}

namespace {

// Reads a message as far as its top-level "callback" member and stops there,
// so that what follows (the arguments) cannot keep it from being found.
class CallbackFinder : public nlohmann::json_sax<json> {
 public:
  std::optional<std::uint64_t> callback;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  // Returning false ends the parse, so nothing after the id is read.
  bool number_unsigned(number_unsigned_t n) override {
    if (depth_ == 1 && at_callback_) {
      callback = n;
      return false;
    }
    return value();
  }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  // In {"payload":{"callback":3},"callback":7} the inner key is met at depth 2 and leaves the flag
  // false, so 3 is passed over and 7 is found.
  bool key(string_t& key) override {
    at_callback_ = depth_ == 1 && key == "callback";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    if (depth_ == 1) at_callback_ = false;
    return true;
  }
  // The container is itself a value of the level around it, so value() has to run before the depth
  // grows.
  bool open() {
    value();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  bool at_callback_ = false;
};

}  // namespace

// The result of sax_parse says nothing useful here, as it is false both when the id was found and
// when the text is broken. An id that comes after the broken place stays unfound.
std::optional<std::uint64_t> find_callback(std::string_view message) {
  CallbackFinder finder;
  json::sax_parse(message, &finder);
  return finder.callback;
}

// Expects document, newline, address, newline, message. Later newlines belong to the message. The
// parts are views into text, which must outlive them.
std::optional<Posted> read_posted(std::string_view text) {
  auto document_end = text.find('\n');
  if (document_end == std::string_view::npos || !is_document_id(text.substr(0, document_end))) return std::nullopt;
  auto address_end = text.find('\n', document_end + 1);
  if (address_end == std::string_view::npos) return std::nullopt;
  return Posted{text.substr(0, document_end), text.substr(document_end + 1, address_end - document_end - 1),
                text.substr(address_end + 1)};
}

// Writes the form that call_from reads: binary arguments as base64 under "bytes", others as JSON
// under "payload".
std::string call_message(const std::string& command, std::uint64_t callback, const InvokeArgs& args) {
  json m = {{"cmd", command}, {"callback", callback}};
  if (args.is_bytes())
    m["bytes"] = crypto::base64(args.as_bytes().data(), args.as_bytes().size());
  else
    m["payload"] = args.as_json();
  return to_compact(m);
}

// value_json is inserted unchecked and must be valid JSON: 7, true and null give
// {"callback":7,"ok":true,"value":null}.
std::string answer_message(std::uint64_t callback, bool ok, std::string_view value_json) {
  std::string number = std::to_string(callback);
  std::string_view outcome = ok ? kOkTrue : kOkFalse;
  // A reply can be megabytes long: it is copied once, into a string of its
  // final size.
  std::string message;
  message.reserve(kAnswerStart.size() + number.size() + outcome.size() + value_json.size() + 1);
  message += kAnswerStart;
  message += number;
  message += outcome;
  message += value_json;
  message += '}';
  return message;
}

std::string answer_script(std::string_view document, std::uint64_t callback, bool ok, std::string_view value_json) {
  return route_script(document, answer_message(callback, ok, value_json));
}

std::string callback_script(std::string_view document, std::uint64_t handler, const json& message) {
  return CallbackMessage(message).script(document, handler);
}

CallbackMessage::CallbackMessage(const json& message) {
  // A string literal escapes each character on its own, so the literal of
  // {"handler":N,"message":M} is that of its three parts, one after the other.
  escaped_ = to_compact(json(to_compact(message)));
  // Drops the outer quotes, since script() puts its own around the whole message: {"a":1} is kept
  // as {\"a\":1}.
  escaped_ = escaped_.substr(1, escaped_.size() - 2);
}

// The message was escaped once in the constructor, so sending it to many documents or handlers
// only copies text. The handler is digits and needs no escaping.
std::string CallbackMessage::script(std::string_view document, std::uint64_t handler) const {
  constexpr std::string_view kHandler = "\"{\\\"handler\\\":";
  constexpr std::string_view kMessage = ",\\\"message\\\":";
  std::string number = std::to_string(handler);
  std::string script;
  // The 2 counts the quote and comma after the document, the 3 the closing brace, quote and
  // parenthesis.
  script.reserve(kRoute.size() + document.size() + 2 + kHandler.size() + number.size() + kMessage.size() +
                 escaped_.size() + 3);
  script += kRoute;
  script += document;
  script += "\",";
  script += kHandler;
  script += number;
  script += kMessage;
  script += escaped_;
  script += "}\")";
  return script;
}

// The handler receives one object with the members "event" and "payload".
std::string event_script(std::string_view document, std::uint64_t handler, const std::string& event,
                         const json& payload) {
  return callback_script(document, handler, {{"event", event}, {"payload", payload}});
}

// Like read_route_script, but leaves the message escaped and returns views into script, so the
// caller must keep script alive while the parts are in use.
std::optional<RoutedParts> routed_parts(std::string_view script) {
  if (!text::starts_with(script, kRoute) || script.back() != ')') return std::nullopt;
  std::string_view rest = script.substr(kRoute.size(), script.size() - kRoute.size() - 1);
  // The 4 is the quote and comma after the id plus the two quotes of an empty literal.
  if (rest.size() < kDocumentIdLength + 4 || rest.substr(kDocumentIdLength, 2) != "\",") return std::nullopt;
  RoutedParts parts{rest.substr(0, kDocumentIdLength), rest.substr(kDocumentIdLength + 2)};
  // Two literals in a row would shift the document and message pairs in route_each_script's flat
  // list.
  if (!is_document_id(parts.document) || !is_one_string_literal(parts.message_literal)) return std::nullopt;
  return parts;
}

std::string route_each_script(const std::vector<RoutedParts>& parts) {
  // The 2 is for the closing "])"; the 4 per part covers the quotes round the document, the comma
  // after it and the comma between parts. The first part needs no separator, so this is one more
  // than used.
  std::size_t size = kRouteEach.size() + 2;
  for (const auto& p : parts) size += p.document.size() + p.message_literal.size() + 4;
  std::string script;
  script.reserve(size);
  script += kRouteEach;
  for (const auto& p : parts) {
    // The script is longer than its prefix once a part has been written.
    if (script.size() > kRouteEach.size()) script += ',';
    script += '"';
    script += p.document;
    script += "\",";
    script += p.message_literal;
  }
  script += "])";
  return script;
}

// Matches the exact text of answer_message instead of parsing it, so a large value is cut out as
// text and is not checked to be JSON.
std::optional<PageAnswer> read_answer_script(std::string_view script) {
  auto routed = read_route_script(script);
  if (!routed) return std::nullopt;
  std::string_view rest = routed->message;
  if (!text::starts_with(rest, kAnswerStart) || rest.back() != '}') return std::nullopt;
  rest = rest.substr(kAnswerStart.size(), rest.size() - kAnswerStart.size() - 1);
  PageAnswer answer;
  answer.document = std::move(routed->document);
  // Builds the id digit by digit: "42" gives 4, then 4 * 10 + 2. No digit at all is refused.
  std::size_t digits = 0;
  for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits)
    answer.callback = answer.callback * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
  if (digits == 0) return std::nullopt;
  rest.remove_prefix(digits);
  if (text::starts_with(rest, kOkTrue)) {
    answer.ok = true;
    rest.remove_prefix(kOkTrue.size());
  } else if (text::starts_with(rest, kOkFalse)) {
    rest.remove_prefix(kOkFalse.size());
  } else {
    return std::nullopt;
  }
  answer.value_json = std::string(rest);
  return answer;
}

// Parses the message, so member order does not matter here. For JSON that is not an object, find
// returns end() and the script is refused.
std::optional<PageCallback> read_callback_script(std::string_view script) {
  auto routed = read_route_script(script);
  if (!routed) return std::nullopt;
  try {
    json m = json::parse(routed->message);
    auto handler = m.find("handler");
    auto message = m.find("message");
    if (handler == m.end() || !handler->is_number_unsigned() || message == m.end()) return std::nullopt;
    return PageCallback{std::move(routed->document), handler->get<std::uint64_t>(), std::move(*message)};
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Runs one page message through reading, checking and handing over to the app. The same label
// serves as webview and window, and the document goes along so that the reply reaches the page
// that asked.
void deliver(App& app, const std::string& window_label, const std::string& document, const std::string& page_url,
             std::string_view message) {
  auto read = read_message(message);
  if (!read) {
    // The page's promise must still settle: a text that the reader refused
    // is answered with the reader's error once its callback is found.
    if (auto callback = find_callback(message))
      app.backend().route_message(window_label, document,
                                  answer_message(*callback, false, to_compact(json(read.error()))));
    else
      log::warn(log::kLib, "ignored a message from the page that is no JSON");
    return;
  }
  auto parsed = call_from(std::move(*read));
  if (!parsed) {
    log::warn(log::kLib, "ignored a malformed message from the page");
    return;
  }
  Invoke call;
  call.command = std::move(parsed->command);
  call.args = std::move(parsed->args);
  call.webview_label = window_label;
  call.window_label = window_label;
  call.origin_url = page_url;
  call.document = document;
  // The responder may be called after deliver has returned, so it holds its own copies of the
  // label, document and callback id. The app is held by reference and must outlive it.
  call.responder = std::make_shared<Responder>(
      [&app, window_label, document, callback = parsed->callback](bool ok, std::string value) {
        app.backend().route_message(window_label, document, answer_message(callback, ok, value));
      });
  app.handle_invoke(std::move(call));
}

}  // namespace torvane::shell::bridge
