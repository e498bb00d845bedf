// The bodies a build starts with, and the device identity's blocking job.
#include <gtest/gtest.h>

#include "valid_args.hpp"
#include "dispatch_fixture.hpp"

namespace torvane::app::testing {
namespace {

// Starts every test from the set of bodies that pending_bodies() returns. The base constructor has
// already built the application by then, so only the bodies change here.
class PendingBodies : public DispatchFixture {
 protected:
  PendingBodies() { bodies_ = pending_bodies(); }
};

TEST_F(PendingBodies, CommandsWithoutTheirSubsystemSayTheyAreNotAvailable) {
  const auto& args = valid_args();
  // These three answer for themselves and have their own tests below. A command that gains a real
  // body has to be added here, or the loop will expect the "not available" text from it.
  const std::set<std::string> own = {"drag_window", "daemon_info", "stop_daemon"};
  for (const auto& info : command_table()) {
    std::string name(info.name);
    if (own.count(name)) continue;
    auto it = args.find(name);
    // The arguments have to be accepted, because an argument error would carry a different text
    // and hide the body's answer. A command with no entry in the map is called with an empty
    // object.
    auto out = call(name, it == args.end() ? "{}" : it->second);
    EXPECT_FALSE(out.ok) << name;
    EXPECT_EQ(out.value(), json("Command " + name + " is not available in this build yet"));
  }
}

TEST_F(PendingBodies, ArgumentErrorsComeBeforeTheBody) {
  // `sessionId` is present and `pinned` is not, so the error names the second parameter. Had the
  // body run first, the text would be "Command pin_session is not available in this build yet".
  auto out = call("pin_session", R"({"sessionId":"s"})");
  EXPECT_EQ(out.value(),
            json("invalid args `pinned` for command `pin_session`: command pin_session missing required key pinned"));
}

TEST_F(PendingBodies, DaemonInfoAnswersTheStoredAddressAndToken) {
  // The raw text is compared rather than the parsed value, so the order `url`, `token` counts too.
  // A token that was not set is answered as null, not left out.
  EXPECT_EQ(call("daemon_info").json_text, R"({"url":"http://127.0.0.1:54321","token":null})");
  auto& state = app_->state<daemon::DaemonState>();
  {
    // The address and the token each have their own mutex. The two scopes release the first before
    // taking the second, so both are not held at once.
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
  DeviceIdentityTask() : DispatchFixture(std::make_unique<Runtime>(1, 2)) { bodies_ = pending_bodies(); }
};

TEST_F(DeviceIdentityTask, JobRunsOnTheBlockingPoolNotOnAWorker) {
  // A promise can only be moved. Holding it through a shared pointer keeps the lambda below
  // copyable.
  auto other_task_ran = std::make_shared<std::promise<void>>();
  auto ran = other_task_ran->get_future().share();
  bodies_.check_daemon_status = [other_task_ran](daemon::DaemonState&, Done done) {
    other_task_ran->set_value();
    done(json("status"));
  };
  bodies_.desktop_device_identity = [ran]() -> Reply {
    // Five seconds is shorter than the ten that call() waits, so a held worker shows up as this
    // error text and not as an unanswered command.
    if (ran.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return err("worker was held");
    ordered_json id = ordered_json::object();
    id["hardwareKey"] = std::string(64, 'a');
    id["installKey"] = std::string(64, 'b');
    return id;
  };
  // call() blocks until the answer arrives, so the first command needs a thread of its own while
  // this one sends the second.
  auto identity = std::async(std::launch::async, [&] { return call("desktop_device_identity"); });
  // Gives the job time to start waiting, so that the status command is sent while the job is still
  // in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(call("check_daemon_status").value(), json("status"));
  auto out = identity.get();
  EXPECT_TRUE(out.ok) << out.json_text;
  EXPECT_EQ(out.json_text, "{\"hardwareKey\":\"" + std::string(64, 'a') + "\",\"installKey\":\"" +
                               std::string(64, 'b') + "\"}");
}

TEST_F(DeviceIdentityTask, JobErrorTextIsAnsweredUnchanged) {
  bodies_.desktop_device_identity = []() -> Reply { return err("device_identity_unavailable"); };
  auto out = call("desktop_device_identity");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value(), json("device_identity_unavailable"));
}

TEST_F(DeviceIdentityTask, JobThatEndsAbnormallyIsDescribed) {
  // An exception derived from std::exception has its what() text quoted at the end of the answer.
  // The int thrown further down has no text, so that answer stops after "ended abnormally".
  bodies_.desktop_device_identity = []() -> Reply { throw std::runtime_error("registry exploded"); };
  auto out = call("desktop_device_identity");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value(),
            json("device_identity_unavailable: job read_device_identity ended abnormally with message \"registry "
                 "exploded\""));
  EXPECT_NE(out.thread, std::this_thread::get_id());

  bodies_.desktop_device_identity = []() -> Reply { throw 42; };
  EXPECT_EQ(call("desktop_device_identity").value(),
            json("device_identity_unavailable: job read_device_identity ended abnormally"));
}

}  // namespace
}  // namespace torvane::app::testing
