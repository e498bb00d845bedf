// A command body that throws, wherever it runs (at once on the calling
// thread, in a task on a worker, or in a job on the blocking pool), fails its
// call with "Command <name> failed: <message>" and the program goes on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/dispatch/run_command.hpp"
#include "dispatch_fixture.hpp"

namespace torvane::app::testing {
namespace {

// One worker thread: a task whose exception ended it would leave every later
// task unanswered.
class ThrowingBodies : public DispatchFixture {
 protected:
  ThrowingBodies() : DispatchFixture(std::make_unique<Runtime>(1, 2)) { table_ = command_table(); }
};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

TEST_F(ThrowingBodies, FailTheirCallAndTheProgramGoesOn) {
  use(now("pin_project", [](std::string, bool) -> Status { fail("disk on fire"); }, StringArg{"name"},
          BoolArg{"pinned"}));
  use(now("list_all_projects", []() -> Result<json> { throw 42; }));
  use(task("check_daemon_status", [](daemon::DaemonState&) -> Reply { fail("status unreadable"); }, InjectState{}));
  use(task("start_daemon", [](shell::App&, daemon::DaemonState&, Done) { fail("no runner"); }, InjectApp{},
           InjectState{}));
  // Shaped like the sign-in's row: the task hands its waiting to the blocking pool.
  use(task(
      "desktop_sso_login",
      [](shell::App& app, std::string url, Done done) {
        run_on_blocking_pool(app.runtime(), "desktop_sso_login", [url]() -> Reply { fail(url.c_str()); },
                             std::move(done));
      },
      InjectApp{}, StringArg{"url"}));

  struct Case {
    const char* command;
    const char* args;
    bool on_calling_thread;
    const char* error;
  } cases[] = {
      {"pin_project", R"({"name":"n","pinned":true})", true, "Command pin_project failed: disk on fire"},
      {"list_all_projects", "{}", true, "Command list_all_projects failed"},
      {"check_daemon_status", "{}", false, "Command check_daemon_status failed: status unreadable"},
      {"start_daemon", "{}", false, "Command start_daemon failed: no runner"},
      {"desktop_sso_login", R"({"url":"window vanished"})", false, "Command desktop_sso_login failed: window vanished"},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) {
      auto out = call(c.command, c.args);
      ASSERT_TRUE(out.answered) << c.command;
      EXPECT_FALSE(out.ok) << c.command;
      EXPECT_EQ(out.value(), json(c.error));
      EXPECT_EQ(out.thread == std::this_thread::get_id(), c.on_calling_thread) << c.command;
    }
  EXPECT_EQ(call("daemon_info").json_text, R"({"url":"http://127.0.0.1:54321","token":null})");
}

TEST_F(ThrowingBodies, JobOnTheBlockingPoolHandsItsOutcomeOn) {
  use(task(
      "desktop_sso_login",
      [](shell::App& app, std::string url, Done done) {
        run_on_blocking_pool(app.runtime(), "desktop_sso_login", [url] { return Reply(json(url)); }, std::move(done));
      },
      InjectApp{}, StringArg{"url"}));
  EXPECT_EQ(call("desktop_sso_login", R"({"url":"u"})").value(), json("u"));
}

}  // namespace
}  // namespace torvane::app::testing
