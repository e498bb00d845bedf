#include <gtest/gtest.h>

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
  h.app->emit("other-event", json(nullptr));
  h.backend->drain();

  ASSERT_EQ(native.size(), 1u);
  auto scripts = h.backend->scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].first, "main");
  EXPECT_NE(scripts[0].second.find("runCallback(42,{\"event\":\"chat-stream-delta\",\"payload\":{\"delta\":\"hi\"}})"),
            std::string::npos)
      << scripts[0].second;

  // After unlisten the page hears nothing more.
  auto un = headless::call(*h.app, "plugin:event|unlisten",
                           InvokeArgs{json{{"event", "chat-stream-delta"}, {"eventId", id.value()}}})
                .get();
  ASSERT_TRUE(un.ok);
  h.app->emit("chat-stream-delta", json(1));
  h.backend->drain();
  EXPECT_EQ(h.backend->scripts().size(), 1u);
}

TEST(Events, ShellOpenRefusesAnythingButWebMailAndPhoneAddresses) {
  auto h = headless::make_app();
  h.app->add_plugin(make_shell_plugin());
  ASSERT_TRUE(h.app->create_window({}));
  for (const char* path : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "--help", "smb://host/x"}) {
    auto a = headless::call(*h.app, "plugin:shell|open", InvokeArgs{json{{"path", path}}}).get();
    EXPECT_FALSE(a.ok) << path;
  }
}
