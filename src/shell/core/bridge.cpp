#include "shell/bridge.hpp"

#include "base/crypto.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "shell/app.hpp"

namespace torvane::shell::bridge {

namespace {
constexpr std::string_view kAnswerCall = "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.answer(";
constexpr std::string_view kRunCallback = "window.__TORVANE_INTERNALS__&&window.__TORVANE_INTERNALS__.runCallback(";
}  // namespace

Result<json> read_message(std::string_view message) {
  try {
    // Nesting beyond the limit is refused here, before anything copies the
    // arguments or writes them out again.
    return parse_json_limited(message);
  } catch (const json::exception& e) {
    return err(describe_parse_error(e));
  }
}

Result<PageCall> parse_call(std::string_view message) {
  auto m = read_message(message);
  if (!m) return err(m.error());
  return call_from(std::move(*m));
}

Result<PageCall> call_from(json m) {
  if (!m.is_object()) return err("the message is not a JSON object");
  auto callback = m.find("callback");
  if (callback == m.end() || !callback->is_number_unsigned()) return err("the message has no callback id");
  auto cmd = m.find("cmd");
  if (cmd == m.end() || !cmd->is_string()) return err("the message has no command name");
  PageCall call;
  call.command = cmd->get<std::string>();
  call.callback = callback->get<std::uint64_t>();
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

std::optional<std::uint64_t> find_callback(std::string_view message) {
  CallbackFinder finder;
  json::sax_parse(message, &finder);
  return finder.callback;
}

std::optional<Posted> read_posted(std::string_view text) {
  auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  return Posted{text.substr(0, end), text.substr(end + 1)};
}

std::string call_message(const std::string& command, std::uint64_t callback, const InvokeArgs& args) {
  json m = {{"cmd", command}, {"callback", callback}};
  if (args.is_bytes())
    m["bytes"] = crypto::base64(args.as_bytes().data(), args.as_bytes().size());
  else
    m["payload"] = args.as_json();
  return to_compact(m);
}

std::string answer_script(std::uint64_t callback, bool ok, std::string_view value_json) {
  std::string script(kAnswerCall);
  script += std::to_string(callback);
  script += ok ? ",true," : ",false,";
  script += value_json;
  script += ')';
  return script;
}

std::string callback_script(std::uint64_t handler, const json& message) {
  return std::string(kRunCallback) + std::to_string(handler) + "," + to_compact(message) + ")";
}

std::string event_script(std::uint64_t handler, const std::string& event, const json& payload) {
  return callback_script(handler, {{"event", event}, {"payload", payload}});
}

std::optional<PageAnswer> read_answer_script(std::string_view script) {
  if (!text::starts_with(script, kAnswerCall) || script.empty() || script.back() != ')') return std::nullopt;
  std::string_view rest = script.substr(kAnswerCall.size(), script.size() - kAnswerCall.size() - 1);
  auto comma = rest.find(',');
  if (comma == std::string_view::npos || comma == 0) return std::nullopt;
  PageAnswer answer;
  for (char c : rest.substr(0, comma)) {
    if (c < '0' || c > '9') return std::nullopt;
    answer.callback = answer.callback * 10 + static_cast<std::uint64_t>(c - '0');
  }
  rest.remove_prefix(comma + 1);
  if (text::starts_with(rest, "true,")) {
    answer.ok = true;
    rest.remove_prefix(5);
  } else if (text::starts_with(rest, "false,")) {
    rest.remove_prefix(6);
  } else {
    return std::nullopt;
  }
  answer.value_json = std::string(rest);
  return answer;
}

void deliver(App& app, const std::string& window_label, const std::string& page_url, std::string_view message) {
  auto read = read_message(message);
  if (!read) {
    // The page's promise must still settle: a text that the reader refused
    // is answered with the reader's error once its callback is found.
    if (auto callback = find_callback(message))
      app.backend().eval_script(window_label, answer_script(*callback, false, to_compact(json(read.error()))));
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
  call.responder =
      std::make_shared<Responder>([&app, window_label, callback = parsed->callback](bool ok, std::string value) {
        app.backend().eval_script(window_label, answer_script(callback, ok, value));
      });
  app.handle_invoke(std::move(call));
}

}  // namespace torvane::shell::bridge
