#pragma once
// The shell's plugin command sets. Each answers the calls that the access
// table lets through ("plugin:NAME|command").
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace torvane::shell {

// A set whose commands are a table of functions that return the reply.
class TablePlugin : public PluginSet {
 public:
  using Command = std::function<Result<json>(App&, Invoke&)>;
  explicit TablePlugin(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  void handle(App& app, const std::string& command, Invoke& call) override;
  void add(const std::string& command, Command fn) { commands_[command] = std::move(fn); }

 private:
  std::string name_;
  std::map<std::string, Command> commands_;
};

// Reading plugin arguments (lenient: the page-side scripts are ours).
std::optional<std::string> arg_string(const Invoke& call, const std::string& key);
const json* arg_value(const Invoke& call, const std::string& key);
std::optional<std::uint64_t> arg_id(const Invoke& call, const std::string& key);

// The window a call addresses: its `label` argument, else the caller's window.
std::shared_ptr<Window> target_window(App& app, const Invoke& call);

// The shell's built-in sets: path, event, window, webview, app, resources,
// image, menu and tray, in this order.
void register_builtin_sets(App& app);

std::unique_ptr<PluginSet> make_notification_plugin();
std::unique_ptr<PluginSet> make_shell_plugin();
std::unique_ptr<PluginSet> make_process_plugin();

}  // namespace torvane::shell
