// The app, event, process and resources sets.
#include "shell/plugins.hpp"

namespace torvane::shell {

// The version, name and identifier are read from the app's context at the time of the call; the
// other commands answer with fixed values.
std::unique_ptr<PluginSet> make_app_plugin() {
  auto p = std::make_unique<TablePlugin>("app");
  p->add("version", [](App& app, Invoke&) -> Result<json> {
    return json(app.context().package_information.version.to_string());
  });
  p->add("name", [](App& app, Invoke&) -> Result<json> {
    return json(app.context().package_information.name);
  });
  p->add("identifier", [](App& app, Invoke&) -> Result<json> {
    return json(app.context().config.identifier);
  });
  p->add("shell_version", [](App& app, Invoke&) -> Result<json> {
    // The shell ships with the program and carries its version.
    return json(app.context().package_information.version.to_string());
  });
  // Not installed from a package bundle.
  p->add("bundle_type", [](App&, Invoke&) -> Result<json> { return json(nullptr); });
  p->add("supports_multiple_windows", [](App&, Invoke&) -> Result<json> { return json(true); });
  // Application-level listeners exist only on mobile platforms.
  p->add("register_listener", [](App&, Invoke&) -> Result<json> { return json(nullptr); });
  p->add("remove_listener", [](App&, Invoke&) -> Result<json> { return json(nullptr); });
  return p;
}

// Lets pages listen for events and send them. Handlers belong to the document that made the call,
// while the target decides whose events they hear.
std::unique_ptr<PluginSet> make_event_plugin() {
  auto p = std::make_unique<TablePlugin>("event");
  p->add("listen", [](App& app, Invoke& call) -> Result<json> {
    auto event = arg_string(call, "event");
    auto handler = arg_id(call, "handler");
    // This tests whether a handler was given, not its value, so id 0 is accepted.
    if (!event || event->empty() || !handler)
      return err("listen needs an event name and a handler");
    // Listeners hear the events for the calling window unless the page names
    // a target; they always run in the calling document.
    auto target = arg_string(call, "target");
    // With target "main", a call from window "side" hears the events for "main" but its handler
    // runs in "side". An empty target counts as none.
    App::PageListener listener{target && !target->empty() ? *target : call.window_label, call.window_label,
                               call.document, *handler};
    return json(app.listen_web(*event, std::move(listener)));
  });
  // Needs the event name as well as the id, because both are passed on to unlisten_web.
  p->add("unlisten", [](App& app, Invoke& call) -> Result<json> {
    auto event = arg_string(call, "event");
    auto id = arg_id(call, "eventId");
    if (!event || !id) return err("unlisten needs an event and its id");
    app.unlisten_web(*event, *id);
    return json(nullptr);
  });
  p->add("emit", [](App& app, Invoke& call) -> Result<json> {
    auto event = arg_string(call, "event");
    if (!event || event->empty()) return err("emit needs an event name");
    const json* payload = arg_value(call, "payload");
    // An event without a payload is sent with null, so listeners still get the member.
    app.emit(*event, payload ? *payload : json(nullptr));
    return json(nullptr);
  });
  // Unlike listen, this has no default target: a missing or empty label is an error, not the
  // calling window.
  p->add("emit_to", [](App& app, Invoke& call) -> Result<json> {
    auto event = arg_string(call, "event");
    auto target = arg_string(call, "target");
    if (!event || event->empty() || !target || target->empty())
      return err("emit_to needs a target label and an event name");
    const json* payload = arg_value(call, "payload");
    app.emit_to(*target, *event, payload ? *payload : json(nullptr));
    return json(nullptr);
  });
  return p;
}

// Both commands put a request to the app and then answer null.
std::unique_ptr<PluginSet> make_process_plugin() {
  auto p = std::make_unique<TablePlugin>("process");
  p->add("exit", [](App& app, Invoke& call) -> Result<json> {
    const json* code = arg_value(call, "code");
    // A code that is absent or not a whole number counts as 0: 3 exits with 3, while 1.5 or "3"
    // exits with 0.
    int c = code && code->is_number_integer() ? code->get<int>() : 0;
    app.request_exit(c);
    return json(nullptr);
  });
  p->add("restart", [](App& app, Invoke&) -> Result<json> {
    app.request_restart();
    return json(nullptr);
  });
  return p;
}

std::unique_ptr<PluginSet> make_resources_plugin() {
  auto p = std::make_unique<TablePlugin>("resources");
  // Closing an unknown id is not an error (images keep their own ids in the
  // image set).
  p->add("close", [](App& app, Invoke& call) -> Result<json> {
    // A missing, negative or non-integer rid closes nothing and is still answered with null.
    if (auto rid = arg_id(call, "rid")) app.resources().close(*rid);
    return json(nullptr);
  });
  return p;
}

}  // namespace torvane::shell
