// Rows whose subsystem is not built, the dispatcher's own rows, and the
// device identity's blocking job.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "valid_args.hpp"
#include "dispatch_fixture.hpp"

namespace torvane::app::testing {
namespace {

namespace fs = std::filesystem;

// The program's table with every row `unavailable` except the dispatcher's
// own (drag_window, daemon_info, stop_daemon), which keep their real bodies,
// over an empty storage root and home of the test's own.
class PendingBodies : public DispatchFixture {
 protected:
  // The old values of the variables are saved before they are overwritten, for the destructor to
  // put back.
  PendingBodies() {
    table_ = command_table();
    for (auto& row : table_)
      if (!own.count(std::string(row.name))) row.body = unavailable_body(row.name);
    // The process id keeps test programs running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("torvane-dispatch-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "root");
    for (const char* name : {"HOME", "TORVANE_CODING_AGENT_DIR"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("TORVANE_CODING_AGENT_DIR", (dir_ / "root").c_str(), 1);
  }
  ~PendingBodies() override {
    ::unsetenv("HOME");
    ::unsetenv("TORVANE_CODING_AGENT_DIR");
    // Both variables were unset first and only saved ones are set again, so a variable that did
    // not exist before the test is absent after it.
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    // With an error code the removal does not throw, which in a destructor would end the test
    // program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Filled by its initializer before the constructor's body runs, which already looks names up in
  // it.
  const std::set<std::string> own = {"drag_window", "daemon_info", "stop_daemon"};
  fs::path dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PendingBodies, CommandsWithoutTheirSubsystemSayTheyAreNotAvailable) {
  const auto& args = valid_args();
  // Names come from a fresh program table, so a newly added command is tested without a change
  // here.
  for (const auto& info : command_table()) {
    std::string name(info.name);
    if (own.count(name)) continue;
    auto it = args.find(name);
    // A command with required keys needs an entry in valid_args(): with "{}" it would answer an
    // argument error instead of the text expected below.
    auto out = call(name, it == args.end() ? "{}" : it->second);
    EXPECT_FALSE(out.ok) << name;
    EXPECT_EQ(out.value(), json("Command " + name + " is not available in this build yet"));
  }
}

// The row's body would answer "not available", so getting the argument error instead shows that a
// missing key ends the call before the body.
TEST_F(PendingBodies, ArgumentErrorsComeBeforeTheBody) {
  auto out = call("pin_session", R"({"sessionId":"s"})");
  EXPECT_EQ(out.value(),
            json("invalid args `pinned` for command `pin_session`: command pin_session missing required key pinned"));
}

TEST_F(PendingBodies, DaemonInfoAnswersTheStoredAddressAndToken) {
  EXPECT_EQ(call("daemon_info").json_text, R"({"url":"http://127.0.0.1:54321","token":null})");
  auto& state = app_->state<daemon::DaemonState>();
  {
    // Address and token have a mutex each. Both are released again before the second call, which
    // reads the same state.
    std::lock_guard lock(state.url_mutex);
    state.url = "http://127.0.0.1:6000";
  }
  {
    std::lock_guard lock(state.token_mutex);
    state.token = "tkn";
  }
  EXPECT_EQ(call("daemon_info").json_text, R"({"url":"http://127.0.0.1:6000","token":"tkn"})");
}

TEST_F(PendingBodies, StopDaemonAnswersTrueWithNothingStarted) {
  auto out = call("stop_daemon");
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.json_text, "true");
}

TEST_F(PendingBodies, DragWindowAnswersNull) {
  auto out = call("drag_window");
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.json_text, "null");
}

// One worker thread: a job that held it would keep every other task waiting.
class DeviceIdentityTask : public DispatchFixture {
 protected:
  DeviceIdentityTask() : DispatchFixture(std::make_unique<Runtime>(1, 2)) { table_ = command_table(); }

  // The program's row of desktop_device_identity with another body.
  template <class F>
  void use_identity_body(F body) {
    // Keeps the program's own job constant, so the error texts checked below are made from the
    // same job description as in the program.
    use(blocking("desktop_device_identity", kDeviceIdentityJob, std::move(body)));
  }
};

TEST_F(DeviceIdentityTask, JobRunsOnTheBlockingPoolNotOnAWorker) {
  // A promise cannot be copied; behind a shared_ptr the body that captures it can be. It may be
  // set only once, so the status command can be called only once in this test.
  auto other_task_ran = std::make_shared<std::promise<void>>();
  auto ran = other_task_ran->get_future().share();
  use(task(
      "check_daemon_status",
      [other_task_ran](daemon::DaemonState&, Done done) {
        other_task_ran->set_value();
        done(json("status"));
      },
      InjectState{}));
  use_identity_body([ran]() -> Reply {
    // The job finishes well only if the status task runs while it waits. Had the job taken the
    // single worker, that task could not start, the wait would run out after 5 seconds and the
    // call would fail with "worker was held".
    if (ran.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return err("worker was held");
    ordered_json id = ordered_json::object();
    id["hardwareKey"] = std::string(64, 'a');
    id["installKey"] = std::string(64, 'b');
    return id;
  });
  // `call` gives back the finished answer, so the identity call needs a thread of its own while
  // this one makes the status call.
  auto identity = std::async(std::launch::async, [&] { return call("desktop_device_identity"); });
  // Gives the identity job time to start, so that the status call comes while it is waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(call("check_daemon_status").value(), json("status"));
  auto out = identity.get();
  EXPECT_TRUE(out.ok) << out.json_text;
  EXPECT_EQ(out.json_text, "{\"hardwareKey\":\"" + std::string(64, 'a') + "\",\"installKey\":\"" +
                               std::string(64, 'b') + "\"}");
}

TEST_F(DeviceIdentityTask, JobErrorTextIsAnsweredUnchanged) {
  use_identity_body([]() -> Reply { return err("device_identity_unavailable"); });
  auto out = call("desktop_device_identity");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value(), json("device_identity_unavailable"));
}

// An exception with a message has it appended in quotes; a thrown int carries none, so the text
// stops after "abnormally". Both begin with the same code that the job's own error uses.
TEST_F(DeviceIdentityTask, JobThatEndsAbnormallyIsDescribed) {
  use_identity_body([]() -> Reply { throw std::runtime_error("registry exploded"); });
  auto out = call("desktop_device_identity");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value(),
            json("device_identity_unavailable: job read_device_identity ended abnormally with message \"registry "
                 "exploded\""));
  EXPECT_NE(out.thread, std::this_thread::get_id());

  use_identity_body([]() -> Reply { throw 42; });
  EXPECT_EQ(call("desktop_device_identity").value(),
            json("device_identity_unavailable: job read_device_identity ended abnormally"));
}

}  // namespace
}  // namespace torvane::app::testing
