// The command table: names, parameters in order, argument errors, injected
// parameters, and which commands answer at once and which from a task.
#include <gtest/gtest.h>

#include <set>

#include "valid_args.hpp"
#include "app/dispatch/params.hpp"
#include "dispatch_fixture.hpp"
#include "echo_rows.hpp"

namespace torvane::app::testing {
namespace {

// Runs the dispatcher with rows that echo their parameters. `log_` is a member, so it exists
// before the constructor's body hands it to echo_table().
class Dispatch : public DispatchFixture {
 protected:
  Dispatch() { table_ = echo_table(log_); }
  BodyLog log_;
};

struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* command;
  // Need not be an object: some rows pass an array, a string, a number or null to show how such
  // arguments are read.
  const char* args;      // JSON text of the whole arguments
  bool ok;
  const char* expected;  // the echoed parameters (JSON text), or the error text
};

// Each case gets its own fixture and so an empty log, which is why the test can ask for a count of
// exactly one or zero.
class DispatchCases : public Dispatch, public ::testing::WithParamInterface<Case> {};

TEST_P(DispatchCases, Answer) {
  const auto& c = GetParam();
  auto out = call(c.command, c.args);
  // Stops here when no answer came, since value() would throw on the empty text.
  ASSERT_TRUE(out.answered);
  EXPECT_EQ(out.ok, c.ok) << out.json_text;
  // A successful answer is compared as parsed JSON, so spacing and key order do not matter here. A
  // failed one must be a JSON string holding exactly the expected text.
  if (c.ok)
    EXPECT_EQ(out.value(), json::parse(c.expected));
  else
    EXPECT_EQ(out.value(), json(c.expected));
  // After an argument error the body does not run.
  EXPECT_EQ(log_.count(c.command), c.ok ? 1u : 0u);
}

// `platform` lists "b" before "a" while the echo below has "a" first. Both sides are compared as
// parsed json, so that difference does not fail the case.
const char* const kGrantObject =
    R"({"grant":{"tenantId":"","userId":"u","token":"tk","expiresAt":"e","proxyBaseUrl":"p","models":[1],"platform":{"b":1,"a":2}}})";
// Shared by the object and the array form of the grant. The array is read by position, in the
// field order shown here: `tenantId` first and `platform` last.
const char* const kGrantEcho =
    R"([{"tenantId":"","userId":"u","token":"tk","expiresAt":"e","proxyBaseUrl":"p","models":[1],"platform":{"a":2,"b":1}}])";

// The first parameter that fails is the one reported: pin_project with {} names `name` and does
// not mention `pinned`. An optional parameter treats an absent key and null alike, so both
// limit_absent and limit_null echo [null], but false is a real value, as rpc_params_false shows.
// Arguments that are not an object act like an object without keys: ["n",true] is not matched by
// position and still lacks `name`, while create_shared_session accepts an array and echoes three
// nulls. limit_max is the largest 64-bit unsigned number, and it must come back without rounding.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchCases,
    ::testing::ValuesIn(std::vector<Case>{
        {"daemon_info", "daemon_info", "{}", true, R"(["state"])"},
        {"injected_keys_from_page_ignored", "daemon_info", R"({"state":1,"app":2,"window":3})", true,
         R"(["state"])"},
        {"drag_window", "drag_window", "{}", true, R"(["window:main"])"},
        {"notification", "send_security_notification", R"({"title":"t","body":"b"})", true,
         R"(["app","t","b",null])"},
        {"notification_severity", "send_security_notification", R"({"title":"","body":"","severity":"high"})",
         true, R"(["app","","","high"])"},
        {"pinned_as_string", "pin_session", R"({"sessionId":"s","pinned":"true"})", false,
         "invalid args `pinned` for command `pin_session`: invalid type: string \"true\", expected a boolean"},
        {"rename_with_title", "rename_session", R"({"sessionId":"s","title":"t"})", false,
         "invalid args `newTitle` for command `rename_session`: command rename_session missing required key "
         "newTitle"},
        {"rename", "rename_session", R"({"sessionId":"s","newTitle":"t"})", true, R"(["s","t"])"},
        {"pin_project_empty_reports_name_only", "pin_project", "{}", false,
         "invalid args `name` for command `pin_project`: command pin_project missing required key name"},
        {"pin_project", "pin_project", R"({"name":"n","pinned":false})", true, R"(["n",false])"},
        {"session_id_snake_case", "read_session_messages", R"({"session_id":"x"})", false,
         "invalid args `sessionId` for command `read_session_messages`: command read_session_messages missing "
         "required key sessionId"},
        {"shared_session_empty", "create_shared_session", "{}", true, "[null,null,null]"},
        {"shared_session_extra_keys", "create_shared_session", R"({"title":"t","cwd":null,"x":1})", true,
         R"(["t",null,null])"},
        {"limit_absent", "read_shared_events", "{}", true, "[null]"},
        {"limit_null", "read_shared_events", R"({"limit":null})", true, "[null]"},
        {"limit_zero", "read_shared_events", R"({"limit":0})", true, "[0]"},
        {"limit_max", "read_shared_events", R"({"limit":18446744073709551615})", true, "[18446744073709551615]"},
        {"limit_negative", "read_shared_events", R"({"limit":-1})", false,
         "invalid args `limit` for command `read_shared_events`: invalid value: integer `-1`, expected usize"},
        {"limit_fraction", "read_shared_events", R"({"limit":2.5})", false,
         "invalid args `limit` for command `read_shared_events`: invalid type: floating point `2.5`, expected "
         "usize"},
        {"grant_absent", "desktop_platform_grant_save", "{}", true, "[null]"},
        {"grant_null", "desktop_platform_grant_save", R"({"grant":null})", true, "[null]"},
        {"grant_object", "desktop_platform_grant_save", kGrantObject, true, kGrantEcho},
        {"grant_array", "desktop_platform_grant_save", R"({"grant":["","u","tk","e","p",[1],{"b":1,"a":2}]})",
         true, kGrantEcho},
        {"grant_missing_field", "desktop_platform_grant_save",
         R"({"grant":{"tenantId":"","userId":"u","expiresAt":"e","proxyBaseUrl":"p","models":[],"platform":{}}})",
         false, "invalid args `grant` for command `desktop_platform_grant_save`: missing field `token`"},
        {"grant_wrong_type", "desktop_platform_grant_save", R"({"grant":true})", false,
         "invalid args `grant` for command `desktop_platform_grant_save`: invalid type: boolean `true`, expected "
         "struct StoredPlatformGrant"},
        {"grant_field_wrong_type", "desktop_platform_grant_save", R"({"grant":{"models":"all"}})", false,
         "invalid args `grant` for command `desktop_platform_grant_save`: invalid type: string \"all\", expected "
         "a sequence"},
        {"refresh_token_absent", "desktop_cloud_session_save", "{}", true, "[null]"},
        {"refresh_token", "desktop_cloud_session_save", R"({"refreshToken":" r "})", true, R"([" r "])"},
        {"empty_content_accepted", "append_session_message", R"({"sessionId":"s","role":"user","content":""})",
         true, R"(["s","user","",null])"},
        {"append_with_thinking", "append_session_message",
         R"({"sessionId":"s","role":"assistant","content":"c","thinking":"t"})", true,
         R"(["s","assistant","c","t"])"},
        {"whole_args_array", "pin_project", R"(["n",true])", false,
         "invalid args `name` for command `pin_project`: command pin_project missing required key name"},
        {"whole_args_string", "remove_project", R"("n")", false,
         "invalid args `name` for command `remove_project`: command remove_project missing required key name"},
        {"whole_args_number", "reveal_in_finder", "5", false,
         "invalid args `path` for command `reveal_in_finder`: command reveal_in_finder missing required key path"},
        {"whole_args_null", "create_new_project", "null", false,
         "invalid args `name` for command `create_new_project`: command create_new_project missing required key "
         "name"},
        {"whole_args_array_optionals", "create_shared_session", R"(["t","c","e"])", true, "[null,null,null]"},
        {"worktree", "create_permanent_worktree", R"({"projectPath":"/p","worktreeName":"w"})", true,
         R"(["/p","w"])"},
        {"worktree_second_missing", "create_permanent_worktree", R"({"projectPath":"/p"})", false,
         "invalid args `worktreeName` for command `create_permanent_worktree`: command create_permanent_worktree "
         "missing required key worktreeName"},
        {"stop_daemon_true", "stop_daemon", "{}", true, "true"},
        {"list_all_projects", "list_all_projects", R"({"ignored":1})", true, "[]"},
        // Tasks: the same rules, answered by the task.
        {"rpc_params_absent", "daemon_rpc", R"({"method":"m"})", true, R"(["state","m",null])"},
        {"rpc_params_null", "daemon_rpc", R"({"method":"m","params":null})", true, R"(["state","m",null])"},
        {"rpc_params_false", "daemon_rpc", R"({"method":"m","params":false})", true, R"(["state","m",false])"},
        {"rpc_params_object", "daemon_rpc", R"({"method":"m","params":{"b":[1]}})", true,
         R"(["state","m",{"b":[1]}])"},
        {"rpc_without_method", "daemon_rpc", R"({"params":{}})", false,
         "invalid args `method` for command `daemon_rpc`: command daemon_rpc missing required key method"},
        {"chat_without_prompt", "send_chat_message", R"({"sessionId":"s"})", false,
         "invalid args `userPrompt` for command `send_chat_message`: command send_chat_message missing required "
         "key userPrompt"},
        {"chat_optionals_null", "send_chat_message",
         R"({"sessionId":"s","userPrompt":"p","model":null,"thinkingLevel":null})", true,
         R"(["app","s","p",null,null])"},
        {"chat_full", "send_chat_message",
         R"({"sessionId":"s","userPrompt":"p","model":"m","thinkingLevel":"high"})", true,
         R"(["app","s","p","m","high"])"},
        {"sso_without_url", "desktop_sso_login", "{}", false,
         "invalid args `url` for command `desktop_sso_login`: command desktop_sso_login missing required key url"},
        {"sso", "desktop_sso_login", R"({"url":"https://g/auth/sso/login"})", true,
         R"(["app","https://g/auth/sso/login"])"},
        {"start_daemon", "start_daemon", "{}", true, R"(["app","state"])"},
        {"check_daemon_status", "check_daemon_status", "[]", true, R"(["state"])"},
        {"select_project_folder", "select_project_folder", "{}", true, "[]"},
        {"device_identity", "desktop_device_identity", "{}", true, "[]"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Has no name member, so gtest numbers these cases. `expected` is read as in Case: JSON text when
// `ok` is true, otherwise the error text.
struct BytesCase {
  const char* command;
  bool ok;
  const char* expected;
};

class DispatchBytes : public Dispatch, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(DispatchBytes, ByteBodyRefusedOnlyWhereAnArgumentIsRead) {
  const auto& c = GetParam();
  // The two bytes spell {}, which would be valid arguments if they were parsed. The refusals
  // therefore come from the kind of payload and not from its content.
  auto out = call(c.command, shell::InvokeArgs{std::vector<std::uint8_t>{'{', '}'}});
  EXPECT_EQ(out.ok, c.ok) << out.json_text;
  if (c.ok)
    EXPECT_EQ(out.value(), json::parse(c.expected));
  else
    EXPECT_EQ(out.value(), json(c.expected));
}

// Optional parameters refuse bytes as well: create_shared_session accepts {} above but fails here
// on `title`, the first key it reads. Injected parameters do not look at the arguments, so
// send_security_notification gets past its application parameter and fails on `title`, while
// daemon_info and drag_window succeed.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchBytes,
    ::testing::ValuesIn(std::vector<BytesCase>{
        {"pin_project", false,
         "invalid args `name` for command `pin_project`: command pin_project expected a value for key name but "
         "the IPC call used a bytes payload"},
        {"create_shared_session", false,
         "invalid args `title` for command `create_shared_session`: command create_shared_session expected a "
         "value for key title but the IPC call used a bytes payload"},
        {"send_security_notification", false,
         "invalid args `title` for command `send_security_notification`: command send_security_notification "
         "expected a value for key title but the IPC call used a bytes payload"},
        {"desktop_platform_grant_save", false,
         "invalid args `grant` for command `desktop_platform_grant_save`: command desktop_platform_grant_save "
         "expected a value for key grant but the IPC call used a bytes payload"},
        {"send_chat_message", false,
         "invalid args `sessionId` for command `send_chat_message`: command send_chat_message expected a value "
         "for key sessionId but the IPC call used a bytes payload"},
        {"list_all_projects", true, "[]"},
        {"daemon_info", true, R"(["state"])"},
        {"stop_daemon", true, "true"},
        {"drag_window", true, R"(["window:main"])"},
        {"check_daemon_status", true, R"(["state"])"},
        {"desktop_device_identity", true, "[]"},
    }));

TEST_F(Dispatch, NamesMatchWholeAndCaseSensitively) {
  // Covers a change of case, a space on either side, a shorter and a longer name, the empty name
  // and other ways of joining the words. None of them may reach the daemon_info row.
  for (const char* name : {"Daemon_info", "daemon_info ", " daemon_info", "daemon", "daemon_infoo", "",
                           "DAEMON_INFO", "daemon-info", "daemonInfo"}) {
    auto out = call(name, "{}");
    EXPECT_FALSE(out.ok) << name;
    // The name is repeated as it was sent, without trimming: "daemon_info " gives two spaces
    // before "not found".
    EXPECT_EQ(out.value(), json(std::string("Command ") + name + " not found"));
  }
  EXPECT_EQ(log_.count("daemon_info"), 0u);
}

// Calls the dispatcher directly instead of through the application. It returns false and leaves
// the responder alone, so the "not found" text in the test above is supplied by the caller after
// that return.
TEST_F(Dispatch, UnknownNameIsLeftToTheShellUnanswered) {
  shell::Invoke inv;
  inv.command = "daemon_info2";
  inv.window_label = inv.webview_label = "main";
  // Ignores the answer, because only answered() matters here.
  inv.responder = std::make_shared<shell::Responder>([](bool, std::string) {});
  EXPECT_FALSE(dispatch_invoke(*app_, inv, table_));
  EXPECT_FALSE(inv.responder->answered());
}

TEST_F(Dispatch, PageOfAnotherOriginIsRefusedBeforeTheHandler) {
  // The window and webview are the usual ones and only the origin differs from kLocalPage, so the
  // refusal can only be due to the page's address. The log then shows that the body was not
  // reached.
  auto out = call("daemon_info", {}, "main", "https://gateway.example/auth/sso/login");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value(), json("Command daemon_info not allowed by ACL"));
  EXPECT_EQ(log_.count("daemon_info"), 0u);
}

TEST_F(Dispatch, WindowOfAWebviewThatSharesItIsRefusedUnwrapped) {
  // InvokeArgs is spelled out because with three arguments a bare {} could also stand for a null
  // `const char*` and pick the other overload. call() keeps the window label at "main", so the
  // webview label is the only thing that differs from an ordinary call.
  auto out = call("drag_window", shell::InvokeArgs{}, "main-second-webview");
  EXPECT_FALSE(out.ok);
  // The text stands alone, without the "invalid args ... for command ..." prefix that a missing or
  // mistyped argument gets.
  EXPECT_EQ(out.value(), json(std::string(kNotOnlyWebview)));
  EXPECT_EQ(log_.count("drag_window"), 0u);
}

// Which commands run at once on the calling thread and which as tasks.
TEST_F(Dispatch, SevenCommandsRunAsTasksTheRestAnswerAtOnce) {
  // Must agree with runs_as_task() in the command table. The loop below checks both directions, so
  // moving a command from one group to the other means changing this set.
  const std::set<std::string> tasks = {"select_project_folder", "start_daemon",      "check_daemon_status",
                                       "daemon_rpc",            "send_chat_message", "desktop_sso_login",
                                       "desktop_device_identity"};
  const auto& args = valid_args();
  // Fails as soon as a command is added or removed, so that whoever changes the table also decides
  // which group the command belongs to.
  ASSERT_EQ(command_table().size(), 32u);
  std::size_t task_count = 0;
  for (const auto& info : command_table()) {
    std::string name(info.name);
    auto it = args.find(name);
    auto out = call(name, it == args.end() ? "{}" : it->second);
    // A failed call would say nothing about where the body runs, so the test stops at the first
    // one and names it.
    ASSERT_TRUE(out.ok) << name << " " << out.json_text;
    if (tasks.count(name)) {
      ++task_count;
      // `answered_at_return` is not checked for tasks, because a fast one may answer before the
      // handler has returned. The answering thread is what tells the two groups apart.
      EXPECT_NE(out.thread, std::this_thread::get_id()) << name;
      EXPECT_TRUE(info.runs_as_task()) << name;
    } else {
      EXPECT_TRUE(out.answered_at_return) << name;
      EXPECT_EQ(out.thread, std::this_thread::get_id()) << name;
      EXPECT_FALSE(info.runs_as_task()) << name;
    }
  }
  // Catches a name in the set that the table does not have. The loop only visits the table's rows
  // and would otherwise pass over it.
  EXPECT_EQ(task_count, tasks.size());
}

TEST_F(Dispatch, TaskParameterErrorIsAnsweredByTheTaskOnAWorker) {
  // `url` is missing, yet the error comes from another thread: a task's parameters are read inside
  // the task and not before it starts. The body still does not run.
  auto out = call("desktop_sso_login", "{}");
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.thread, std::this_thread::get_id());
  EXPECT_EQ(log_.count("desktop_sso_login"), 0u);
}

TEST_F(Dispatch, HandlerReturnsBeforeTheTaskBodyEnds) {
  // Holds the body back until the test has looked at the responder, so the outcome does not depend
  // on timing.
  std::promise<void> release;
  auto released = release.get_future().share();
  // The parameter descriptions come in the order of the body's parameters, application and then
  // state. `Done` has no description because the dispatcher adds it last.
  use(task(
      "start_daemon",
      [released](shell::App&, daemon::DaemonState&, Done done) {
        released.wait();
        done(json("started"));
      },
      InjectApp{}, InjectState{}));
  auto promise = std::make_shared<std::promise<std::string>>();
  // The invoke is built by hand because call() would wait for an answer that cannot come until
  // `release` is set.
  shell::Invoke inv;
  inv.command = "start_daemon";
  inv.window_label = inv.webview_label = "main";
  // Without the local page's address the command would be refused before it reached the handler.
  inv.origin_url = kLocalPage;
  inv.responder = std::make_shared<shell::Responder>([promise](bool, std::string text) { promise->set_value(text); });
  auto responder = inv.responder;
  app_->handle_invoke(std::move(inv));
  // Cannot race with the task, since the body answers only after set_value() below. EXPECT is used
  // so that a failure here still lets the test go on and release the body.
  EXPECT_FALSE(responder->answered());
  release.set_value();
  auto answer = promise->get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The text carries its own quotes, because the answer is the JSON form of the string.
  EXPECT_EQ(answer.get(), R"("started")");
}

TEST_F(Dispatch, TaskMayAnswerLaterFromAnyThread) {
  use(task(
      "desktop_sso_login",
      [](shell::App&, std::string url, Done done) {
        // `url` and `done` are captured by value, since the body's own parameters are gone once it
        // returns and this thread answers about 20 ms later. The command stays open until `done`
        // is called, not until the body ends.
        std::thread([url, done] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          done(err("Sign-in timed out for " + url));
        }).detach();
      },
      InjectApp{}, StringArg{"url"}));
  auto out = call("desktop_sso_login", R"({"url":"u"})");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value(), json("Sign-in timed out for u"));
}

TEST_F(Dispatch, TasksRunSideBySide) {
  // The first call's body waits until the second call's body has started.
  auto second_started = std::make_shared<std::promise<void>>();
  auto started = second_started->get_future().share();
  std::atomic<int> calls{0};
  auto body = [&calls, second_started, started](shell::App&, std::string session, std::string, OptString, OptString,
                                                Done done) {
    // fetch_add() returns the old value: the first body gets 0 and waits, the second gets 1 and
    // signals. The row serves exactly two calls, because a third would set the promise again and
    // throw.
    if (calls.fetch_add(1) == 0) {
      // Gives up before the ten seconds of call(), so bodies that run one after the other end in
      // "not concurrent" and not in a timeout.
      if (started.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return done(err("not concurrent"));
    } else {
      second_started->set_value();
    }
    done(json(session));
  };
  // Replaces the echo row but keeps its parameters, in the order the body takes them: session,
  // prompt and the two optional values.
  use(task("send_chat_message", body, InjectApp{}, StringArg{"sessionId"}, StringArg{"userPrompt"},
           OptStringArg{"model"}, OptStringArg{"thinkingLevel"}));
  // Sent from another thread because it stays unanswered until the second call. The loop after it
  // waits until the count leaves 0, which makes sure that session "a" takes the waiting role.
  auto first = std::async(std::launch::async, [&] { return call("send_chat_message", R"({"sessionId":"a","userPrompt":"p"})"); });
  while (calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto second = call("send_chat_message", R"({"sessionId":"b","userPrompt":"p"})");
  // Each answer must carry its own session, which shows that the two open calls do not mix up
  // their parameters or responders.
  EXPECT_EQ(second.value(), json("b"));
  EXPECT_EQ(first.get().value(), json("a"));
}

TEST_F(Dispatch, ReplyKeepsTheBodysKeyOrderAndErrorsAreJsonStrings) {
  // `storage_dir` comes before `daemon_file`, the reverse of alphabetical order, so sorted keys
  // would be noticed. An `ordered_json` keeps the order of insertion through to the answer's text.
  use(now("get_storage_info", [] {
    ordered_json info = ordered_json::object();
    info["storage_dir"] = "/s";
    info["daemon_file"] = "/s/daemon.json";
    return info;
  }));
  // Plain `json` sorts its keys when it is parsed, so "z" before "a" turns into "a" before "z".
  // The order is settled by the type the body returns and not by the dispatcher.
  use(now("list_all_projects", []() -> Result<json> { return json::parse(R"({"z":1,"a":2})"); }));
  // The quotes inside the message must be escaped in the answer, because an error is sent as a
  // JSON string and not as bare text.
  use(now("remove_project", [](std::string) -> Status { return err("Project \"x\" not found"); }, StringArg{"name"}));
  EXPECT_EQ(call("get_storage_info").json_text, R"({"storage_dir":"/s","daemon_file":"/s/daemon.json"})");
  EXPECT_EQ(call("list_all_projects").json_text, R"({"a":2,"z":1})");
  auto removed = call("remove_project", R"({"name":"x"})");
  EXPECT_FALSE(removed.ok);
  EXPECT_EQ(removed.json_text, R"("Project \"x\" not found")");
}

}  // namespace
}  // namespace torvane::app::testing
