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

Result<PageCall> parse_call(std::string_view message) {
  // Nesting beyond the limit is refused here, before anything copies the
  // arguments or writes them out again.
  json m = parse_json_limited(message, nullptr, false);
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
  auto parsed = parse_call(message);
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
