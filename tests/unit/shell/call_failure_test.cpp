// A call whose command throws is answered with an error and the program goes
// on; the notification set refuses arguments it cannot read.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/headless_app.hpp"
#include "shell/plugins.hpp"

using namespace torvane;
using namespace torvane::shell;

namespace {

// The built-in sets are registered so that a test can ask for the app version after a failure and
// see that calls still get through.
class CallFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = headless::make_app();
    register_builtin_sets(*h_.app);
    ASSERT_TRUE(h_.app->create_window({}));  // "main"
  }

  headless::Answer call(const std::string& name, InvokeArgs args = {}) {
    return headless::call(*h_.app, name, std::move(args)).get();
  }

  // The program is still there and answers.
  void expect_alive() { EXPECT_EQ(call("plugin:app|version").json_text, "\"0.1.5\""); }

  headless::HeadlessApp h_;
};

TEST_F(CallFailure, ACommandThatThrowsFailsItsCall) {
  // Its table is named "shell" and its command "open", so a page reaches it as plugin:shell|open.
  struct Thrower : TablePlugin {
    Thrower() : TablePlugin("shell") {
      add("open", [](App&, Invoke&) -> Result<json> { throw std::runtime_error("handler exploded"); });
    }
  };
  h_.app->add_plugin(std::make_unique<Thrower>());
  // The own commands throw on purpose, one a standard exception and one a plain int. An int
  // carries no text, so the error for daemon_info ends at "failed", while the others add a colon
  // and the exception's message.
  h_.app->set_command_handler([](App&, Invoke& call) -> bool {
    if (call.command == "pin_project") throw std::out_of_range("no such slot");
    if (call.command == "daemon_info") throw 7;
    return false;
  });
  struct Case {
    const char* command;
    const char* error;
  } cases[] = {
      {"plugin:shell|open", "Command plugin:shell|open failed: handler exploded"},
      {"pin_project", "Command pin_project failed: no such slot"},
      {"daemon_info", "Command daemon_info failed"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, InvokeArgs{json{{"path", "https://example.com/"}}});
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.value(), json(c.error));
  }
  expect_alive();
}

// The fields may stand under "options" or directly at the top level; both forms are checked for
// their types. The error names the kind it found, with the value for a number, boolean or string,
// but just "sequence" for an array.
TEST_F(CallFailure, NotifyRefusesArgumentsItCannotRead) {
  h_.app->add_plugin(make_notification_plugin());
  const std::string prefix = "invalid args `options` for command `notify`: ";
  struct Case {
    const char* args;  // JSON text
    std::string error;
  } cases[] = {
      {R"({"options":{"title":"hi","body":5}})", "invalid type for `body`: integer `5`, expected a string"},
      {R"({"options":{"title":5}})", "invalid type for `title`: integer `5`, expected a string"},
      {R"({"title":"hi","body":["a"]})", "invalid type for `body`: sequence, expected a string"},
      {R"({"options":{"title":true}})", "invalid type for `title`: boolean `true`, expected a string"},
      {R"(["hi","there"])", "invalid type: sequence, expected a map"},
      {R"("hi")", "invalid type: string \"hi\", expected a map"},
  };
  for (const auto& c : cases) {
    auto answer = call("plugin:notification|notify", InvokeArgs{json::parse(c.args)});
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.value(), json(prefix + c.error));
  }
  // A byte body has no named keys to look up, so it gets its own wording after the same prefix.
  auto bytes = call("plugin:notification|notify", InvokeArgs{std::vector<std::uint8_t>{'h', 'i'}});
  EXPECT_EQ(bytes.value(), json(prefix + "command notify expected a value for key options but the IPC call used a "
                                         "bytes payload"));
  // The same type check applies to `show`, and the error names that command instead of `notify`.
  auto shown = call("plugin:notification|show", InvokeArgs{json{{"body", 5}}});
  EXPECT_EQ(shown.value(), json("invalid args `options` for command `show`: invalid type for `body`: integer `5`, "
                                "expected a string"));
  expect_alive();
}

}  // namespace
