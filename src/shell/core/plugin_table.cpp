/*
 * Runs a page's command by looking its name up in a table, and offers the commands shared readers
 * for their arguments. The readers return null or an empty optional for a missing or mistyped
 * argument, leaving each command to choose a default or an error. The sets built in are registered
 * at the end.
 */
#include "shell/plugins.hpp"

namespace torvane::shell {

void TablePlugin::handle(App& app, const std::string& command, Invoke& call) {
  auto it = commands_.find(command);
  if (it == commands_.end()) {
    call.responder->reject("Command " + call.command + " is not supported on this platform");
    return;
  }
  // The command only returns its result; the responder is settled here, once per call.
  Result<json> reply = it->second(app, call);
  if (reply)
    call.responder->resolve(*reply);
  else
    call.responder->reject(reply.error());
}

// The pointer leads into the call's own arguments and is valid only while they stay unchanged.
// Binary arguments have no keys and give null.
const json* arg_value(const Invoke& call, const std::string& key) {
  if (call.args.is_bytes() || !call.args.as_json().is_object()) return nullptr;
  auto it = call.args.as_json().find(key);
  return it == call.args.as_json().end() ? nullptr : &*it;
}

std::optional<std::uint64_t> arg_id(const Invoke& call, const std::string& key) {
  const json* v = arg_value(call, key);
  // Negative ids are refused before the unsigned read, which would turn -1 into a huge id.
  if (!v || !v->is_number_integer() || v->get<std::int64_t>() < 0) return std::nullopt;
  return v->get<std::uint64_t>();
}

std::optional<std::string> arg_string(const Invoke& call, const std::string& key) {
  const json* v = arg_value(call, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Without a label the command acts on the window that called.
std::shared_ptr<Window> target_window(App& app, const Invoke& call) {
  auto label = arg_string(call, "label");
  return app.get_window(label ? *label : call.window_label);
}

std::unique_ptr<PluginSet> make_path_plugin();
std::unique_ptr<PluginSet> make_event_plugin();
std::unique_ptr<PluginSet> make_window_plugin();
std::unique_ptr<PluginSet> make_webview_plugin();
std::unique_ptr<PluginSet> make_app_plugin();
std::unique_ptr<PluginSet> make_resources_plugin();
std::unique_ptr<PluginSet> make_image_plugin();

void register_builtin_sets(App& app) {
  app.add_plugin(make_path_plugin());
  app.add_plugin(make_event_plugin());
  app.add_plugin(make_window_plugin());
  app.add_plugin(make_webview_plugin());
  app.add_plugin(make_app_plugin());
  app.add_plugin(make_resources_plugin());
  app.add_plugin(make_image_plugin());
  // The tray and the menus are the program's own (built by the setup hook);
  // the page cannot build them.
  app.add_plugin(std::make_unique<TablePlugin>("menu"));
  // With no commands added, both sets reject any call through the unknown-command branch of
  // handle.
  app.add_plugin(std::make_unique<TablePlugin>("tray"));
}

}  // namespace torvane::shell
