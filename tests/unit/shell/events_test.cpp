/*
 * Checks that emitted events reach the listeners they are meant for. A page registers a handler
 * number through the event plugin, the app emits, and after the backend is drained the tests read
 * the scripts that came out, each naming a document, a handler and a payload. Listeners belong to
 * the document that registered them, so much of the code reloads windows and looks for duplicate
 * or stale deliveries. One test is about something else: which addresses the shell plugin declines
 * to open.
 */
#include <gtest/gtest.h>

#include "shell/bridge.hpp"
#include "support/headless_app.hpp"
#include "shell/plugins.hpp"

using namespace torvane;
using namespace torvane::shell;

TEST(Events, PageListenersGetEmittedEventsInTheirWindow) {
  auto h = headless::make_app();
  register_builtin_sets(*h.app);
  ASSERT_TRUE(h.app->create_window({}));
  auto id = headless::call(*h.app, "plugin:event|listen", InvokeArgs{json{{"event", "chat-stream-delta"}, {"handler", 42}}})
                .get();
  ASSERT_TRUE(id.ok) << id.json_text;

  std::vector<json> native;
  h.app->listen("chat-stream-delta", [&](const std::string&, const json& p) { native.push_back(p); });
  h.app->emit("chat-stream-delta", json{{"delta", "hi"}});
  // An event nobody listens to must leave no script and no native call behind, as the counts of
  // one below confirm.
  h.app->emit("other-event", json(nullptr));
  h.backend->drain();

  ASSERT_EQ(native.size(), 1u);
  auto scripts = h.backend->scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].first, "main");
  auto event = bridge::read_callback_script(scripts[0].second);
  ASSERT_TRUE(event) << scripts[0].second;
  EXPECT_EQ(event->document, h.backend->document("main"));
  EXPECT_EQ(event->handler, 42u);
  EXPECT_EQ(event->message, json({{"event", "chat-stream-delta"}, {"payload", {{"delta", "hi"}}}}));

  // After unlisten the page hears nothing more.
  auto un = headless::call(*h.app, "plugin:event|unlisten",
                           InvokeArgs{json{{"event", "chat-stream-delta"}, {"eventId", id.value()}}})
                .get();
  ASSERT_TRUE(un.ok);
  h.app->emit("chat-stream-delta", json(1));
  h.backend->drain();
  // The script of the first event is still in the list, so a count of one means the second emit
  // added nothing.
  EXPECT_EQ(h.backend->scripts().size(), 1u);
}

TEST(Events, ShellOpenRefusesAnythingButWebMailAndPhoneAddresses) {
  auto h = headless::make_app();
  h.app->add_plugin(make_shell_plugin());
  ASSERT_TRUE(h.app->create_window({}));
  // A file address, a bare path, a script, an option-like word and a network share. Only the
  // failure is checked, not its wording.
  for (const char* path : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "--help", "smb://host/x"}) {
    auto a = headless::call(*h.app, "plugin:shell|open", InvokeArgs{json{{"path", path}}}).get();
    EXPECT_FALSE(a.ok) << path;
  }
}

namespace {

// Listens to `event` with `handler` as the current document of `window` does.
void listen(headless::HeadlessApp& h, const std::string& event, std::uint64_t handler,
            const std::string& window = "main", const std::string& target = "") {
  json args{{"event", event}, {"handler", handler}};
  if (!target.empty()) args["target"] = target;
  auto id = headless::call(*h.app, "plugin:event|listen", InvokeArgs{args}, window).get();
  ASSERT_TRUE(id.ok) << id.json_text;
}

// The (document, handler, payload) of each event script that reached a page.
std::vector<std::tuple<std::string, std::uint64_t, json>> delivered(headless::HeadlessBackend& backend,
                                                                    const std::string& window = "main") {
  std::vector<std::tuple<std::string, std::uint64_t, json>> out;
  for (const auto& [label, script] : backend.scripts()) {
    auto event = bridge::read_callback_script(script);
    if (label == window && event) out.emplace_back(event->document, event->handler, event->message["payload"]);
  }
  return out;
}

}  // namespace

// After a reload the page registers its listeners again, with the same
// handler numbers: each event must still reach it once.
TEST(Events, ANewDocumentStartsWithoutTheListenersOfTheDocumentBefore) {
  auto h = headless::make_app();
  register_builtin_sets(*h.app);
  ASSERT_TRUE(h.app->create_window({}));
  listen(h, "chat-stream-delta", 1);
  // Three reloads make four registrations of handler 1 in all. If the old ones stayed, one emit
  // would produce more than the single delivery expected below.
  for (int reload = 0; reload < 3; ++reload) {
    h.backend->new_document("main");
    listen(h, "chat-stream-delta", 1);
  }
  h.app->emit("chat-stream-delta", json("piece"));
  h.backend->drain();
  using Delivered = std::vector<std::tuple<std::string, std::uint64_t, json>>;
  EXPECT_EQ(delivered(*h.backend), (Delivered{{h.backend->document("main"), 1, json("piece")}}));
  // The earlier documents' listeners are gone, not merely unheard.
  EXPECT_TRUE(h.backend->stale_scripts().empty());
}

TEST(Events, ListenersRunInTheDocumentThatRegisteredThemWhateverTheirTarget) {
  auto h = headless::make_app();
  register_builtin_sets(*h.app);
  ASSERT_TRUE(h.app->create_window({}));
  WindowSettings other;
  other.label = "other";
  ASSERT_TRUE(h.app->create_window(other));
  // Handler 5 is registered by a page in "main" but listens for events sent to "other"; handler 6
  // names no target and hears those sent to "main". Payload 1 therefore goes to 5 and payload 2 to
  // 6, and both scripts run in "main".
  listen(h, "progress", 5, "main", "other");
  listen(h, "progress", 6, "main");
  h.app->emit_to("other", "progress", json(1));
  h.app->emit_to("main", "progress", json(2));
  h.backend->drain();
  using Delivered = std::vector<std::tuple<std::string, std::uint64_t, json>>;
  // Saved before the reload below, after which the backend reports a different id for "main".
  const std::string main_document = h.backend->document("main");
  EXPECT_EQ(delivered(*h.backend, "main"), (Delivered{{main_document, 5, json(1)}, {main_document, 6, json(2)}}));
  EXPECT_EQ(delivered(*h.backend, "other"), Delivered{});
  // A new document in the target window leaves the listener; one in the
  // window that registered it drops it.
  h.backend->new_document("other");
  h.app->emit_to("other", "progress", json(3));
  h.backend->new_document("main");
  // By now the document that registered handler 5 has been replaced, so payload 4 has no listener.
  // Payload 3 was emitted before that reload and still counts for the first document.
  h.app->emit_to("other", "progress", json(4));
  h.backend->drain();
  EXPECT_EQ(delivered(*h.backend, "main"), (Delivered{{main_document, 5, json(1)},
                                                      {main_document, 6, json(2)},
                                                      {main_document, 5, json(3)}}));
  // Payload 4 must not even be written for the replaced document; a script for it would be listed
  // here.
  EXPECT_TRUE(h.backend->stale_scripts().empty());
}
