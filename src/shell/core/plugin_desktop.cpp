// The notification and shell sets.
#include "platform/desktop.hpp"
#include "shell/notifications.hpp"
#include "shell/plugins.hpp"

namespace torvane::shell {

Status DesktopNotifications::show(const Notification& n) const {
  return platform::show_notification_in_background(n.title, n.body);
}

namespace {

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
  auto notify = [](App& app, Invoke& call) -> Result<json> {
    const json* options = arg_value(call, "options");
    const json& o = options && options->is_object() ? *options : call.args.as_json();
    std::string title = o.value("title", std::string());
    std::string body = o.value("body", std::string());
    Status st = app.state<DesktopNotifications>().show({title, body});
    if (!st) return err(st.error());
    return json(nullptr);
  };
  p->add("notify", notify);
  p->add("show", notify);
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
