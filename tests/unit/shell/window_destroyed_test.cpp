/*
 * Runs listeners for a window's destruction against a headless app. Each listener is tied to a
 * label, and destroying the window uses up that label's listeners.
 */
#include <gtest/gtest.h>

#include "support/headless_app.hpp"

using namespace torvane;
using namespace torvane::shell;

TEST(WindowDestroyed, ListenersOfThatWindowHearItsDestructionOnce) {
  auto h = headless::make_app();
  for (const char* label : {"main", "cloud-auth-1"}) {
    WindowSettings s;
    s.label = label;
    ASSERT_TRUE(h.app->create_window(s));
  }
  std::vector<std::string> heard;
  h.app->listen_window_destroyed("cloud-auth-1", [&] { heard.push_back("first"); });
  h.app->listen_window_destroyed("cloud-auth-1", [&] { heard.push_back("second"); });
  h.app->listen_window_destroyed("main", [&] { heard.push_back("main"); });
  EXPECT_TRUE(heard.empty());

  // The listeners have run by the time destroy returns, in the order they were added, and the one
  // for "main" stays silent.
  h.app->get_window("cloud-auth-1")->destroy();
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

  // A new window under the same label starts without listeners.
  WindowSettings again;
  again.label = "cloud-auth-1";
  ASSERT_TRUE(h.app->create_window(again));
  h.app->get_window("cloud-auth-1")->destroy();
  EXPECT_EQ(heard.size(), 2u);
}

TEST(WindowDestroyed, WindowAlreadyGoneIsReportedAtOnce) {
  auto h = headless::make_app();
  bool heard = false;
  // No window has this label, so the callback runs inside the call itself.
  h.app->listen_window_destroyed("cloud-auth-3", [&] { heard = true; });
  EXPECT_TRUE(heard);
}
