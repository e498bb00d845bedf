// What clicks on the tray menu and on the tray icon do to window "main", to
// the application's listeners and to its life, on the headless shell.
#include <gtest/gtest.h>

#include "support/headless_app.hpp"
#include "tray/icon_pixmap.hpp"
#include "tray/menu.hpp"

namespace torvane::tray {
namespace {

// Records the exit requests the application passes to its plugin sets.
class ExitRecorder : public shell::PluginSet {
 public:
  // Keeps a reference, so the codes land in the fixture's vector even though the application takes
  // ownership of the recorder.
  explicit ExitRecorder(std::vector<int>& codes) : codes_(codes) {}
  std::string name() const override { return "exit-recorder"; }
  void handle(shell::App&, const std::string&, shell::Invoke&) override {}
  void on_run_event(shell::App&, const shell::RunEvent& event) override {
    if (event.kind == shell::RunEventKind::ExitRequested) codes_.push_back(event.exit_code);
  }

 private:
  std::vector<int>& codes_;
};

class TrayHandlers : public ::testing::Test {
 protected:
  // The recorder and the listeners are in place before a test makes a window or sends a click, so
  // an event that should not happen is noticed as well.
  TrayHandlers() : h_(shell::headless::make_app()) {
    h_.app->add_plugin(std::make_unique<ExitRecorder>(exits_));
    for (const char* name : {"tray-trigger-scan", "tray-show-status", "tray-show-settings"})
      h_.app->listen(name, [this](const std::string& event, const json& payload) {
        heard_.push_back(json{{"event", event}, {"payload", payload}});
      });
  }

  // A hidden window "main" beside a sign-in window.
  std::shared_ptr<shell::Window> hidden_main() {
    shell::WindowSettings main;
    main.label = "main";
    auto w = h_.app->create_window(main);
    EXPECT_TRUE(w);
    (*w)->hide();
    return *w;
  }
  // A second window under another label: a handler that took whichever window it found, and not
  // the one labelled "main", would be caught by it.
  void sign_in_window() {
    shell::WindowSettings auth;
    auth.label = "cloud-auth";
    EXPECT_TRUE(h_.app->create_window(auth));
  }

  shell::headless::HeadlessApp h_;
  std::vector<int> exits_;
  std::vector<json> heard_;
};

struct MenuCase {
  const char* id;
  // Whether "main" is visible afterwards; it starts hidden in these cases, so false means the
  // click left it alone.
  bool shows_main;
  const char* event;  // nullptr: none
  bool exits;
};

class TrayMenuCases : public TrayHandlers, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(TrayMenuCases, Click) {
  const auto& c = GetParam();
  auto main = hidden_main();
  sign_in_window();
  handle_tray_menu_event(*h_.app, c.id);
  // The backend is drained before the checks, so that they see the state after pending work.
  h_.backend->drain();
  EXPECT_EQ(main->is_visible(), c.shows_main);
  std::vector<json> expected;
  // The events carry a JSON null as payload. Comparing whole vectors also catches a second event
  // or one with the wrong name.
  if (c.event) expected.push_back(json{{"event", c.event}, {"payload", nullptr}});
  EXPECT_EQ(heard_, expected);
  // Quitting must ask for exit exactly once, with code 0.
  EXPECT_EQ(exits_, c.exits ? std::vector<int>{0} : std::vector<int>{});
}

// The last five rows show that ids are matched exactly: other letter case, a trailing space, an
// empty id and a menu label in place of an id all do nothing. The "quit" row also checks that
// quitting does not bring up the window.
INSTANTIATE_TEST_SUITE_P(Table, TrayMenuCases,
                         ::testing::ValuesIn(std::vector<MenuCase>{
                             {"show", true, nullptr, false},
                             {"scan", true, "tray-trigger-scan", false},
                             {"status", true, "tray-show-status", false},
                             {"settings", true, "tray-show-settings", false},
                             {"quit", false, nullptr, true},
                             {"Quit", false, nullptr, false},
                             {"SCAN", false, nullptr, false},
                             {"settings ", false, nullptr, false},
                             {"", false, nullptr, false},
                             {"Show Workbench", false, nullptr, false},
                         }));

TEST_F(TrayHandlers, WithoutMainOnlyQuitActs) {
  sign_in_window();
  // With only the sign-in window open these four do nothing at all: the events depend on "main"
  // being there, not just the showing of the window.
  for (const char* id : {"show", "scan", "status", "settings"}) handle_tray_menu_event(*h_.app, id);
  h_.backend->drain();
  EXPECT_TRUE(heard_.empty());
  EXPECT_TRUE(exits_.empty());
  handle_tray_menu_event(*h_.app, "quit");
  h_.backend->drain();
  EXPECT_EQ(exits_, std::vector<int>{0});
}

struct IconCase {
  const char* name;
  TrayIconEvent event;
  bool shows_main;
};

// Runs the fixture once per row of the table below; the row's name becomes part of the test's
// name.
class TrayIconCases : public TrayHandlers, public ::testing::WithParamInterface<IconCase> {};

TEST_P(TrayIconCases, Event) {
  const auto& c = GetParam();
  auto main = hidden_main();
  handle_tray_icon_event(*h_.app, c.event);
  h_.backend->drain();
  EXPECT_EQ(main->is_visible(), c.shows_main);
  EXPECT_TRUE(heard_.empty());
  EXPECT_TRUE(exits_.empty());
}

using K = TrayIconEventKind;
using B = MouseButton;
using S = MouseButtonState;
// Only the release of the left button as a single click shows the window. The double click, enter,
// move and leave rows also carry Left and Up, so the kind of event has to be checked along with
// the button and its state. The names use underscores because gtest allows only letters, digits
// and underscores in them.
INSTANTIATE_TEST_SUITE_P(Table, TrayIconCases,
                         ::testing::ValuesIn(std::vector<IconCase>{
                             {"left_release", {K::Click, B::Left, S::Up}, true},
                             {"left_press", {K::Click, B::Left, S::Down}, false},
                             {"right_release", {K::Click, B::Right, S::Up}, false},
                             {"middle_release", {K::Click, B::Middle, S::Up}, false},
                             {"double_click", {K::DoubleClick, B::Left, S::Up}, false},
                             {"enter", {K::Enter, B::Left, S::Up}, false},
                             {"move", {K::Move, B::Left, S::Up}, false},
                             {"leave", {K::Leave, B::Left, S::Up}, false},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrayIcon, PixelsGoOutAsArgbInNetworkOrder) {
  // Two pixels in one row, with a different value in each byte so that any swap shows. Network
  // order puts the highest byte of the ARGB word first, so alpha moves to the front: 11 22 33 44
  // becomes 44 11 22 33.
  const std::uint8_t rgba[] = {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd};
  const shell::Icon icon{rgba, 2, 1};
  EXPECT_EQ(argb32_network_order(icon), (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xdd, 0xaa, 0xbb, 0xcc}));
}

}  // namespace
}  // namespace torvane::tray
