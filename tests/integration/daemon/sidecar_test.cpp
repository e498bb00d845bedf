// Starting, adopting and stopping real Node.js sidecars. These tests probe
// and bind the fixed ports 54321 and 54320, so they run alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "app/dispatch/dispatch.hpp"
#include "base/http.hpp"
#include "daemon/browser_web.hpp"
#include "daemon/daemon_file.hpp"
#include "daemon/daemon_sidecar.hpp"
#include "daemon/discovery.hpp"
#include "daemon/health.hpp"
#include "daemon/launch.hpp"
#include "daemon/rpc.hpp"
#include "integration/daemon/fixture_daemon.hpp"

namespace torvane::daemon {
namespace {

using testing::Sandbox;

// The replies of start_daemon and check_daemon_status as the page receives them.
Result<ordered_json> start_daemon(DaemonState& state, const SidecarRoots& roots) {
  auto status = spawn_daemon_sidecar(roots, state);
  if (!status) return err(status.error());
  return status->to_json();
}
// ordered_json keeps the keys in the order they were added, which is why tests below can compare
// the dumped text.
Result<ordered_json> check_daemon_status(DaemonState& state) { return discover_daemon(state).to_json(); }

// The program's stop_daemon command on this state.
Result<ordered_json> stop_daemon_command(DaemonState& state) {
  // Finds the row by name and runs its body, so the tests cover the command as well as the
  // function behind it. The reply is read as soon as body returns; a row that answered later would
  // give "no answer" here.
  for (const auto& row : app::command_table()) {
    if (row.name != "stop_daemon") continue;
    std::optional<app::Reply> reply;
    row.body(app::ParamValues{std::ref(state)}, [&](app::Reply r) { reply = std::move(r); });
    if (!reply) return err("no answer");
    if (!reply->ok()) return err(reply->error());
    return reply->value();
  }
  return err("no stop_daemon row");
}

// Signal 0 sends nothing and only asks whether the process exists. A child that has ended but was
// not waited for still exists, so false for a child shows that the stop also reaped it.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// The search goes on one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// An installation folder whose sidecar/ holds the fixtures under the real
// script names; the runner lookup finds it beside the "executable".
class Sidecars : public ::testing::Test {
 protected:
  // The scripts are copied into the sandbox so that a test can put more files beside them, or
  // leave them out of reach by passing other roots, without touching the shared fixtures.
  Sidecars() {
    inst = box.path() / "inst";
    fs::create_directories(inst / "sidecar");
    fs::copy_file(testing::kFixtures / "daemon-runner.mjs", inst / "sidecar" / "daemon-runner.mjs");
    fs::copy_file(testing::kFixtures / "web-server.mjs", inst / "sidecar" / "web-server.mjs");
    roots.home = box.home;
    roots.exe_dir = inst;
  }
  // A failed ASSERT leaves a test before its own stop, so the sidecars are ended here. Otherwise a
  // child could keep a fixed port and disturb the next test. The body runs before the members go,
  // so the sandbox still exists.
  ~Sidecars() override {
    stop_sidecars_on_exit(state);
  }

  // Compares whole messages; a message that merely contains the text does not count.
  bool has_log(const std::string& message) {
    auto m = box.messages();
    return std::find(m.begin(), m.end(), message) != m.end();
  }
  std::string daemon_log() { return Sandbox::read_file(box.store / "daemon.log"); }

  // Declared first, so it is ready before the paths taken from it and is destroyed after state.
  Sandbox box;
  fs::path inst;
  SidecarRoots roots;
  DaemonState state;
};

TEST_F(Sidecars, StartsItsOwnDaemonAndStopsIt) {
  // Text already in the log shows later that the start appends to the file and does not empty it.
  Sandbox::write_file(box.store / "daemon.log", "earlier run\n");
  auto reply = start_daemon(state, roots);
  ASSERT_TRUE(reply) << reply.error();
  const ordered_json& s = *reply;
  auto payload = load_daemon_file();
  ASSERT_TRUE(payload);
  EXPECT_EQ(s["running"], true);
  EXPECT_EQ(s["url"], *payload->url);
  EXPECT_EQ(s["is_managed_sidecar"], true);
  EXPECT_EQ(s["pid"], *payload->pid);
  // Looking up keys cannot show their order; the dumped text shows that running comes first and
  // url second.
  EXPECT_EQ(s.dump().rfind(R"({"running":true,"url":)", 0), 0u) << s.dump();
  EXPECT_EQ(state.url, *payload->url);
  EXPECT_EQ(state.token, payload->token);

  // What the child was given.
  const auto& health = s["health"];
  // The health answer of the fixture repeats what the process was given. canonical resolves links,
  // so the comparison also holds when the sandbox lies under a linked folder.
  EXPECT_EQ(health["cwd"], fs::canonical(inst).string());
  EXPECT_EQ(health["stdin"], "/dev/null");
  EXPECT_EQ(health["argv"][0], fs::canonical(inst / "sidecar" / "daemon-runner.mjs").string());
  EXPECT_EQ(health["env"]["TORVANE_CODING_AGENT_DIR"], box.store.string());
  EXPECT_EQ(health["env"]["PI_CODING_AGENT_DIR"], box.store.string());
  EXPECT_EQ(health["env"]["TORVANE_COMPUTER_USE"], "1");
  // No helper script lies in the installation folder, so the variable is not set for the child and
  // the fixture reports it as null.
  EXPECT_TRUE(health["env"]["TORVANE_WINDOWS_COMPUTER_HELPER_SOURCE"].is_null());
  auto node = find_node_executable(roots);
  ASSERT_TRUE(node);
  // The folder of the chosen Node.js goes in front of the inherited PATH, so a child that looks up
  // node by name finds the same one first.
  EXPECT_EQ(health["env"]["PATH"], node->parent_path().string() + ":" + std::getenv("PATH"));

  // Log lines and the appended log file.
  EXPECT_TRUE(has_log("Spawning Torvane Daemon sidecar: \"" + node->string() + "\" \"" +
                      fs::canonical(inst / "sidecar" / "daemon-runner.mjs").string() + "\""));
  EXPECT_TRUE(has_log("windows Computer Use helper source was not found; Computer Use will be unavailable"));
  EXPECT_TRUE(has_log("Torvane Daemon sidecar ready on " + *payload->url));
  std::string log = daemon_log();
  EXPECT_EQ(log.rfind("earlier run\n", 0), 0u);
  EXPECT_NE(log.find("fixture daemon listening on"), std::string::npos);
  EXPECT_NE(log.find("fixture daemon stderr line"), std::string::npos);

  // Stop: the child ends, daemon.json goes, the flag clears.
  auto pid = static_cast<pid_t>(*payload->pid);
  auto stopped = stop_daemon_command(state);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, true);
  EXPECT_FALSE(process_alive(pid));
  EXPECT_FALSE(fs::exists(box.store / "daemon.json"));
  EXPECT_FALSE(state.is_managed_sidecar);
  EXPECT_FALSE(state.daemon_child);
  EXPECT_TRUE(has_log("Shutting down Torvane managed daemon (PID " + std::to_string(pid) + ")..."));
  // Its address and token are forgotten: daemon_info answers as before any daemon.
  EXPECT_EQ(daemon_info(state).to_json().dump(), R"({"url":"http://127.0.0.1:54321","token":null})");

  // A second stop must stay silent: with no child recorded, there is no shutdown to log.
  auto lines_before = box.logs().size();
  (void)stop_daemon_command(state);  // nothing left to stop
  EXPECT_EQ(box.logs().size(), lines_before);
}

TEST_F(Sidecars, PassesTheComputerHelperWhenFound) {
  // Lying beside the runner script is enough for the helper to be found. The child and the log
  // line get its canonical path.
  fs::path helper = Sandbox::write_file(inst / "sidecar" / "windows-computer.ps1");
  auto reply = start_daemon(state, roots);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["health"]["env"]["TORVANE_WINDOWS_COMPUTER_HELPER_SOURCE"], fs::canonical(helper).string());
  EXPECT_TRUE(has_log("Using windows Computer Use helper source: \"" + fs::canonical(helper).string() + "\""));
}

TEST_F(Sidecars, EarlyExitQuotesTheLastFiveLogLines) {
  Sandbox::set_env("TORVANE_FIXTURE_EXIT_EARLY", "l1\nl2\nl3\nl4\nl5\nl6\nl7");
  auto reply = start_daemon(state, roots);
  ASSERT_FALSE(reply);
  // Of the seven lines only the last five are quoted, so l1 and l2 drop out.
  EXPECT_EQ(reply.error(), "Daemon sidecar exited prematurely (exit code: 1). Log:\nl3\nl4\nl5\nl6\nl7");
  EXPECT_TRUE(state.daemon_child);  // stays recorded until a stop
  EXPECT_TRUE(state.is_managed_sidecar);
}

TEST_F(Sidecars, SlowStartIsWaitedFor) {
  Sandbox::set_env("TORVANE_FIXTURE_START_DELAY_MS", "1500");
  auto reply = start_daemon(state, roots);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["running"], true);
  EXPECT_EQ((*reply)["is_managed_sidecar"], true);
  // A health value shows that the daemon answered during the wait. The reply given when the wait
  // runs out also says running, but has null here.
  EXPECT_FALSE((*reply)["health"].is_null());
}

// A child still alive when the wait runs out is reported as running at the default address, with
// null health. The 60 second delay outlasts that wait.
TEST_F(Sidecars, ChildThatNeverAnswersGivesTheHopefulAnswer) {
  Sandbox::set_env("TORVANE_FIXTURE_START_DELAY_MS", "60000");
  state.url = "http://127.0.0.1:9";
  auto reply = start_daemon(state, roots);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_TRUE(state.daemon_child);
  EXPECT_EQ(reply->dump(), R"({"running":true,"url":"http://127.0.0.1:54321","is_managed_sidecar":true,"pid":)" +
                               std::to_string(state.daemon_child->pid()) + R"(,"health":null})");
  // The default address appears only in the reply. The state keeps the address it had, since no
  // daemon has answered; port 9 makes the two easy to tell apart.
  EXPECT_EQ(state.url, "http://127.0.0.1:9");
  pid_t pid = state.daemon_child->pid();
  // Stopping goes by the recorded child and needs no answer from it, so a daemon that never
  // listened is ended too.
  stop_daemon(state);
  EXPECT_FALSE(process_alive(pid));
}

TEST_F(Sidecars, AdoptsARunningDaemonAndLeavesItRunning) {
  auto other = testing::start_fixture_daemon(box);
  auto payload = load_daemon_file();
  ASSERT_TRUE(payload && payload->url);
  // A token with blanks is stored by discovery exactly as written.
  json file = {{"url", *payload->url + "/"}, {"token", " " + *payload->token + " "}, {"pid", other->pid()}};
  Sandbox::write_file(box.store / "daemon.json", file.dump());

  auto reply = start_daemon(state, roots);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["running"], true);
  EXPECT_EQ((*reply)["url"], *payload->url + "/");
  EXPECT_EQ((*reply)["is_managed_sidecar"], false);
  EXPECT_EQ((*reply)["pid"], other->pid());
  // Discovery keeps the slash from the file, whereas a call through daemon_rpc stores the address
  // without trailing slashes.
  EXPECT_EQ(state.url, *payload->url + "/");
  EXPECT_EQ(state.token, " " + *payload->token + " ");
  EXPECT_FALSE(fs::exists(box.store / "daemon.log"));  // nothing was started

  // Only a daemon recorded as a child is stopped. This one was adopted, so the process, its file
  // and the stored address all stay.
  stop_daemon(state);
  EXPECT_TRUE(other->running());
  EXPECT_TRUE(fs::exists(box.store / "daemon.json"));
  // The adopted daemon still runs: its address and token stay known.
  EXPECT_EQ(state.url, *payload->url + "/");
  EXPECT_EQ(state.token, " " + *payload->token + " ");
}

TEST_F(Sidecars, AdoptsTheDefaultAddress) {
  // This fixture takes the default port and is told to write no daemon.json, so the file in each
  // round is the one the loop wrote.
  auto other = testing::start_fixture_daemon(box, {{"TORVANE_FIXTURE_PORT", "54321"},
                                                   {"TORVANE_FIXTURE_FILE_FORM", "none"}});
  // The state begins with an address where nothing answers and with an old token. Finding the
  // daemon at the default address has to replace the first and clear the second, or later calls
  // would send a token that does not belong to this daemon.
  state.url = "http://127.0.0.1:9";
  state.token = "old";
  // A file naming a host that is not loopback, then one naming a dead daemon:
  // both leave only the default address.
  for (const char* file : {R"({"url":"http://10.0.0.5:54321","token":"x"})",
                           R"({"url":"http://127.0.0.1:9","token":"x","pid":5})"}) {
    Sandbox::write_file(box.store / "daemon.json", file);
    auto reply = check_daemon_status(state);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["running"], true) << file;
    EXPECT_EQ((*reply)["url"], "http://127.0.0.1:54321");
    EXPECT_EQ((*reply)["is_managed_sidecar"], false);
    // The PID in a file belongs to the address beside it. That address was passed over, so 5 from
    // the second file is not reported for the default one.
    EXPECT_TRUE((*reply)["pid"].is_null());
    EXPECT_EQ((*reply)["health"]["status"], "ok");
    EXPECT_EQ(state.url, "http://127.0.0.1:54321");
    EXPECT_FALSE(state.token);
  }
  auto started = start_daemon(state, roots);
  ASSERT_TRUE(started);
  EXPECT_EQ((*started)["is_managed_sidecar"], false);
  EXPECT_FALSE(state.daemon_child);
}

TEST_F(Sidecars, NothingAnswers) {
  state.url = "http://127.0.0.1:9";
  state.is_managed_sidecar = true;
  auto reply = check_daemon_status(state);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->dump(), R"({"running":false,"url":"http://127.0.0.1:9","is_managed_sidecar":false,"pid":null,"health":null})");
  // The reply says false because nothing answers, but a status check does not write that back: the
  // flag in the state stays as it was.
  EXPECT_TRUE(state.is_managed_sidecar);
}

TEST_F(Sidecars, MissingRunnerScriptLeavesStateAlone) {
  // These roots leave out the installation folder, so no runner script is found. The start fails
  // before it records a child or creates the log file.
  auto reply = start_daemon(state, SidecarRoots{box.home, std::nullopt, std::nullopt, {}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(),
            "Torvane daemon sidecar runner script not found (sidecar/daemon-runner.bundle.mjs or daemon-runner.mjs)");
  EXPECT_FALSE(state.daemon_child);
  EXPECT_FALSE(state.is_managed_sidecar);
  EXPECT_FALSE(fs::exists(box.store / "daemon.log"));
}

TEST_F(Sidecars, OverlappingStartsLaunchOneChild) {
  // The delay keeps the first child silent while the other start looks for a daemon, which is just
  // when a second child could be launched. Both calls must end with the same address and a single
  // starting line in the log.
  Sandbox::set_env("TORVANE_FIXTURE_START_DELAY_MS", "500");
  // Each result begins as an error, so a thread that stored nothing would fail the asserts after
  // the joins.
  Result<ordered_json> a = err(""), b = err("");
  std::thread t1([&] { a = start_daemon(state, roots); });
  std::thread t2([&] { b = start_daemon(state, roots); });
  // Both joins come before the results are read, because the threads write them without a lock.
  t1.join();
  t2.join();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ((*a)["url"], (*b)["url"]);
  EXPECT_EQ(count(daemon_log(), "fixture daemon starting"), 1);
}

TEST_F(Sidecars, LaunchTaskWithoutBrowserWebFiles) {
  // The installation folder has the web server script but no page files, so the Browser Web step
  // is skipped while the daemon starts as usual.
  start_sidecars_on_launch(roots, state);
  EXPECT_TRUE(has_log("No existing Torvane daemon detected. Starting sidecar..."));
  EXPECT_TRUE(has_log("Browser Web assets are not bundled; skipping loopback Web server"));
  EXPECT_FALSE(fs::exists(box.store / "web.log"));
  ASSERT_TRUE(state.daemon_child);

  // A second launch finds the daemon already there.
  start_sidecars_on_launch(roots, state);
  EXPECT_TRUE(has_log("Connected to existing Torvane daemon at " + state.url));
  for (const auto& line : box.logs()) {
    // Only the two messages about finding or not finding a daemon are held to this log target;
    // other lines may have their own.
    if (line.message.rfind("Connected to existing Torvane daemon", 0) == 0 ||
        line.message.rfind("No existing", 0) == 0) {
      EXPECT_EQ(line.target, "torvane_desktop_lib");
    }
  }
}

TEST_F(Sidecars, LaunchTaskReportsAFailedDaemonAndGoesOn) {
  roots = SidecarRoots{box.home, std::nullopt, std::nullopt, {}};
  start_sidecars_on_launch(roots, state);
  EXPECT_TRUE(has_log(
      "Failed to start Torvane daemon sidecar: Torvane daemon sidecar runner script not found "
      "(sidecar/daemon-runner.bundle.mjs or daemon-runner.mjs)"));
  // This line comes from the step after the daemon, so it shows that the failed start did not end
  // the launch.
  EXPECT_TRUE(has_log("Browser Web assets are not bundled; skipping loopback Web server"));
}

TEST_F(Sidecars, NoLogLineCarriesTheDaemonToken) {
  // Started, then adopted, asked for, called through the relay and stopped.
  start_sidecars_on_launch(roots, state);
  ASSERT_TRUE(state.daemon_child);
  start_sidecars_on_launch(roots, state);
  ASSERT_TRUE(has_log("Connected to existing Torvane daemon at " + state.url));
  // Read before the stop, which makes the state forget the token. It must not be empty, because an
  // empty text is found at position 0 of any line and the check at the end would then fail for
  // each of them.
  const std::string token = daemon_info(state).token.value_or("");
  ASSERT_FALSE(token.empty());
  (void)check_daemon_status(state);
  (void)daemon_rpc(state, "ping", std::nullopt);
  (void)stop_daemon_command(state);
  for (const auto& line : box.logs()) EXPECT_EQ(line.message.find(token), std::string::npos) << line.message;
}

// Adds a page folder and names it in TORVANE_WEB_ROOT, so the Browser Web step is no longer
// skipped. The inherited destructor also stops the web server, which frees port 54320 for the next
// test.
class BrowserWeb : public Sidecars {
 protected:
  BrowserWeb() {
    site = box.path() / "site";
    Sandbox::write_file(site / "index.html", "<html>hello</html>");
    Sandbox::set_env("TORVANE_WEB_ROOT", site.string());
    // The program never reads this; the child is always told 54320.
    Sandbox::set_env("TORVANE_WEB_PORT", "1");
  }
  fs::path site;
};

TEST_F(BrowserWeb, StartedWithBothSidecarsAndStoppedFirstAtExit) {
  start_sidecars_on_launch(roots, state);
  EXPECT_TRUE(has_log("Torvane Browser Web ready at http://127.0.0.1:54320"));
  ASSERT_TRUE(state.web_child && state.daemon_child);
  // Both PIDs are copied now, because the exit handling drops the children and the log lines are
  // compared with these numbers afterwards.
  pid_t web_pid = state.web_child->pid();
  pid_t daemon_pid = state.daemon_child->pid();

  auto client = http::Client::create({std::chrono::seconds(2), true});
  http::Request health_request;
  health_request.url = "http://127.0.0.1:54320/__torvane_web_health";
  auto health = client->send(health_request);
  ASSERT_TRUE(health);
  json h = json::parse(health->body);
  // The two sidecars differ here: the daemon is started in the installation folder.
  EXPECT_EQ(h["cwd"], fs::canonical(box.cwd).string());  // the program's own working folder
  EXPECT_EQ(h["port"], "54320");
  EXPECT_EQ(h["root"], site.string());
  http::Request page;
  page.url = "http://127.0.0.1:54320/";
  EXPECT_EQ(client->send(page)->body, "<html>hello</html>");

  stop_sidecars_on_exit(state);
  auto messages = box.messages();
  auto web_stop = std::find(messages.begin(), messages.end(),
                            "Shutting down Torvane Browser Web (PID " + std::to_string(web_pid) + ")...");
  auto daemon_stop = std::find(messages.begin(), messages.end(),
                               "Shutting down Torvane managed daemon (PID " + std::to_string(daemon_pid) + ")...");
  ASSERT_NE(web_stop, messages.end());
  ASSERT_NE(daemon_stop, messages.end());
  // The messages are in the order they were logged, so the smaller iterator is the earlier stop.
  // Both were checked against end() first, since a missing line would make the comparison
  // meaningless.
  EXPECT_LT(web_stop, daemon_stop);
  EXPECT_FALSE(process_alive(web_pid));
  EXPECT_FALSE(process_alive(daemon_pid));
  EXPECT_FALSE(check_browser_web_health());
  EXPECT_FALSE(fs::exists(box.store / "daemon.json"));
  // The page asking after the exit handling learns no address or token of the stopped daemon.
  EXPECT_EQ(daemon_info(state).to_json().dump(), R"({"url":"http://127.0.0.1:54321","token":null})");

  // A second exit finds nothing to stop.
  auto count_before = box.logs().size();
  stop_sidecars_on_exit(state);
  EXPECT_EQ(box.logs().size(), count_before);
}

TEST_F(BrowserWeb, AdoptsAServerThatIdentifiesItself) {
  auto other = testing::start_fixture(box, "web-server.mjs", {{"TORVANE_WEB_PORT", "54320"}});
  // The other server has to answer before the start is tried; otherwise a child would be launched
  // and nothing adopted.
  ASSERT_TRUE(check_browser_web_health());
  auto started = start_browser_web(roots, state);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(has_log("Connected to existing Torvane Browser Web at http://127.0.0.1:54320"));
  EXPECT_FALSE(state.web_child);
  EXPECT_FALSE(fs::exists(box.store / "web.log"));
  // No web child is recorded for an adopted server, so this stop leaves it running.
  stop_browser_web(state);
  EXPECT_TRUE(other->running());
}

TEST_F(BrowserWeb, AnotherServiceOnThePortIsNotAdopted) {
  auto other = testing::start_fixture(box, "web-server.mjs",
                                      {{"TORVANE_WEB_PORT", "54320"}, {"TORVANE_FIXTURE_WEB_SERVICE", "something-else"}});
  // The server answers on the port but names another service, so an answer alone is not enough to
  // be taken for Browser Web.
  EXPECT_FALSE(check_browser_web_health());
  auto started = start_browser_web(roots, state);
  ASSERT_FALSE(started);
  // Our child cannot bind the port and ends.
  EXPECT_EQ(started.error().rfind("Browser Web exited prematurely (exit code: 1). Log:\n", 0), 0u) << started.error();
  // The ended child stays recorded, as it does for the daemon, until the fixture's destructor runs
  // the exit handling.
  EXPECT_TRUE(state.web_child);
}

TEST_F(BrowserWeb, EarlyExitQuotesTheLog) {
  Sandbox::set_env("TORVANE_FIXTURE_EXIT_EARLY", "a\nb\nc");
  auto started = start_browser_web(roots, state);
  ASSERT_FALSE(started);
  // The log has just four lines, the starting line and the three from the variable. That is under
  // the limit of five seen with the daemon, so all are quoted.
  EXPECT_EQ(started.error(), "Browser Web exited prematurely (exit code: 1). Log:\nfixture web server starting in " +
                                 fs::canonical(box.cwd).string() + "\na\nb\nc");
}

}  // namespace
}  // namespace torvane::daemon
