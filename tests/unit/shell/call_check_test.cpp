/*
 * Sends calls through a headless app and checks who may reach what: a call is answered, refused by
 * the access check, or reported as not found, depending on its name, window label and page
 * address. The last two tests run the app's loop on a second thread and check what ends it: an
 * exit command with a code, or the closing of the last window. They join that thread before
 * reading the exit code.
 */
#include <gtest/gtest.h>

#include "support/headless_app.hpp"
#include "shell/plugins.hpp"

using namespace torvane;
using namespace torvane::shell;

namespace {

constexpr const char* kLocal = "torvane://localhost/index.html";

class CallCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = headless::make_app();
    register_builtin_sets(*h_.app);
    h_.app->add_plugin(make_process_plugin());
    // A handler that knows one own command and answers with its name.
    h_.app->set_command_handler([](App&, Invoke& call) {
      // Anything but this exact name is declined, and the caller then gets "not found".
      if (call.command != "daemon_info") return false;
      call.responder->resolve(json("handled"));
      return true;
    });
    ASSERT_TRUE(h_.app->create_window({}));  // "main"
  }

  // Blocks until the call is answered. The window is only a label here: the cases also use names
  // such as cloud-auth-1, for which SetUp creates no window.
  headless::Answer call(const std::string& name, const std::string& window = "main",
                        const std::string& origin = kLocal) {
    return headless::call(*h_.app, name, {}, window, origin).get();
  }

  headless::HeadlessApp h_;
};

}  // namespace

TEST_F(CallCheck, DecidesByNameWindowAndOrigin) {
  // The reply is compared as raw JSON text, so strings keep their quotes. A plugin command outside
  // the allowed set fails at the access check, even one that differs only in case, such as
  // plugin:App. An unknown own command from a local page passes that check and is then not found;
  // "daemon_info " keeps its trailing space, hence the two spaces in the message.
  struct Case {
    std::string name, window, origin;
    bool ok;
    std::string reply;
  } cases[] = {
      {"plugin:app|version", "main", kLocal, true, "\"0.1.5\""},
      {"plugin:app|version", "cloud-auth-1", kLocal, false, "\"Command plugin:app|version not allowed by ACL\""},
      {"plugin:app|version", "main", "https://gateway.example/auth/sso/login", false,
       "\"Command plugin:app|version not allowed by ACL\""},
      {"plugin:app|version", "main", "torvane://localhost.evil/", false,
       "\"Command plugin:app|version not allowed by ACL\""},
      {"plugin:App|version", "main", kLocal, false, "\"Command plugin:App|version not allowed by ACL\""},
      {"plugin:window|set_title", "main", kLocal, false, "\"Command plugin:window|set_title not allowed by ACL\""},
      {"plugin:shell|execute", "main", kLocal, false, "\"Command plugin:shell|execute not allowed by ACL\""},
      {"plugin:app|app_hide", "main", kLocal, false, "\"Command plugin:app|app_hide not allowed by ACL\""},
      {"plugin:window|start_dragging", "main", kLocal, true, "null"},
      {"daemon_info", "main", kLocal, true, "\"handled\""},
      {"daemon_info", "cloud-auth-2", kLocal, true, "\"handled\""},
      {"daemon_info", "cloud-auth-1", "https://gateway.example/", false,
       "\"Command daemon_info not allowed by ACL\""},
      {"Daemon_info", "main", kLocal, false, "\"Command Daemon_info not found\""},
      {"daemon_info ", "main", kLocal, false, "\"Command daemon_info  not found\""},
  };
  for (const auto& c : cases) {
    auto a = call(c.name, c.window, c.origin);
    EXPECT_EQ(a.ok, c.ok) << c.name << " from " << c.window << " at " << c.origin;
    EXPECT_EQ(a.json_text, c.reply) << c.name << " from " << c.window << " at " << c.origin;
  }
}

TEST_F(CallCheck, LocalOriginIsExactlyTheApplicationSchemeAndHost) {
  for (const char* url : {"torvane://localhost", "torvane://localhost/", "torvane://localhost/a/b?x#y"})
    EXPECT_TRUE(App::is_local_origin(url)) << url;
  // The host has to match as a whole, so "localhostx" fails although it begins with the right
  // text.
  for (const char* url : {"", "http://localhost/", "torvane://localhostx/", "torvane://127.0.0.1/",
                          "TORVANE://evil/", "about:blank", "file:///index.html"})
    EXPECT_FALSE(App::is_local_origin(url)) << url;
}

TEST(RunLoop, ProcessExitEndsTheLoopWithTheCode) {
  auto h = headless::make_app();
  h.app->add_plugin(make_process_plugin());
  // Atomic because the loop thread sets it while this thread may still be running.
  std::atomic<bool> exit_requested{false};
  std::promise<void> ready;
  int code = -1;
  std::thread loop([&] {
    code = h.app->run(
        [&](App&) {
          ready.set_value();
          return Status{};
        },
        [&](App&, const RunEvent& ev) {
          if (ev.kind == RunEventKind::ExitRequested) exit_requested = true;
        });
  });
  // The exit command is sent only after the loop has run its setup step.
  ready.get_future().wait();
  auto a = headless::call(*h.app, "plugin:process|exit", InvokeArgs{json{{"code", 7}}}).get();
  // The join makes the write to `code` on the loop thread visible here; reading it earlier would
  // be a data race.
  loop.join();
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(exit_requested);
  EXPECT_EQ(code, 7);
}

TEST(RunLoop, ClosingTheLastWindowRequestsExitButNotBefore) {
  auto h = headless::make_app();
  int code = -1;
  std::size_t left_after_first_close = 0;
  std::thread loop([&] {
    code = h.app->run(
        [&](App& app) {
          config::WindowSettings second;
          second.label = "cloud-auth-1";
          if (!app.create_window(second)) return Status(err("no second window"));
          // The closing happens in a task for the main thread, which expects "main" to exist
          // although this setup creates just the second window.
          app.run_on_main([&app, &left_after_first_close] {
            app.get_window("main")->close();
            // The sign-in window is still open: the program goes on.
            left_after_first_close = app.windows().size();
            app.get_window("cloud-auth-1")->close();
          });
          return Status{};
        },
        nullptr);
  });
  loop.join();
  // The counter starts at 0, so a 1 also proves that the task ran.
  EXPECT_EQ(left_after_first_close, 1u);
  EXPECT_EQ(code, 0);
}
