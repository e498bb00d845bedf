// The notification and shell sets.
#include "platform/desktop.hpp"
#include "shell/notifications.hpp"
#include "shell/plugins.hpp"

namespace torvane::shell {

Status DesktopNotifications::show(const Notification& n) const {
  return platform::show_notification_in_background(n.title, n.body);
}

namespace {

// The notification a notify call describes: the title and body of its
// `options` object, or of the arguments themselves when they hold none. A
// title or body that is absent or null is empty; one that is not text, and
// arguments that are not an object, are refused.
Result<Notification> read_notification(const Invoke& call, const std::string& command) {
  auto invalid = [&command](const std::string& reason) {
    return err("invalid args `options` for command `" + command + "`: " + reason);
  };
  if (call.args.is_bytes())
    return invalid("command " + command + " expected a value for key options but the IPC call used a bytes payload");
  const json& args = call.args.as_json();
  if (!args.is_object()) return invalid("invalid type: " + describe_unexpected(args) + ", expected a map");
  const json* options = arg_value(call, "options");
  const json& o = options && options->is_object() ? *options : args;
  Notification n;
  for (auto [key, text] : {std::pair{"title", &n.title}, std::pair{"body", &n.body}}) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) continue;
    if (!it->is_string())
      return invalid(std::string("invalid type for `") + key + "`: " + describe_unexpected(*it) + ", expected a string");
    *text = it->get<std::string>();
  }
  return n;
}

TablePlugin::Command notify_command(std::string command) {
  return [command = std::move(command)](App& app, Invoke& call) -> Result<json> {
    auto notification = read_notification(call, command);
    if (!notification) return err(notification.error());
    Status st = app.state<DesktopNotifications>().show(*notification);
    if (!st) return err(st.error());
    return json(nullptr);
  };
}

// The set puts its desktop interface into the managed state when it is
// registered.
class NotificationPlugin : public TablePlugin {
 public:
  NotificationPlugin() : TablePlugin("notification") {}
  Status initialize(App& app) override {
    app.manage(std::make_shared<DesktopNotifications>());
    return {};
  }
};

}  // namespace

std::unique_ptr<PluginSet> make_notification_plugin() {
  auto p = std::make_unique<NotificationPlugin>();
  auto granted = [](App&, Invoke&) -> Result<json> { return json("granted"); };
  p->add("is_permission_granted", [](App&, Invoke&) -> Result<json> { return json(true); });
  p->add("request_permission", granted);
  p->add("permission_state", granted);
  p->add("check_permissions", [](App&, Invoke&) -> Result<json> {
    return json{{"display", "granted"}};
  });
  p->add("notify", notify_command("notify"));
  p->add("show", notify_command("show"));
  return p;
}

std::unique_ptr<PluginSet> make_shell_plugin() {
  auto p = std::make_unique<TablePlugin>("shell");
  p->add("open", [](App&, Invoke& call) -> Result<json> {
    auto path = arg_string(call, "path");
    if (!path) return err("missing path");
    // Only web, mail and telephone addresses go to the system's handler: a
    // page must never be able to make us open a local file or program.
    if (!platform::is_openable_address(*path))
      return err("Scoped shell IO error: the address must begin with http://, https://, mailto: or tel:");
    Status st = platform::open_in_default_handler(*path);
    if (!st) return err(st.error());
    return json(nullptr);
  });
  return p;
}

}  // namespace torvane::shell
