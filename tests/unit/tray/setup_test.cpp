// Building the tray needs a session bus; without one it fails with the bus's
// connection error, which the setup hook logs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/headless_app.hpp"
#include "tray/tray.hpp"

namespace torvane::tray {
namespace {

TEST(SetupTray, FailsWithoutASessionBus) {
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torvane-test-bus", 1), 0);
  auto h = shell::headless::make_app();
  Status st = setup_tray(*h.app);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("connect"), std::string::npos) << st.error();
}

}  // namespace
}  // namespace torvane::tray
