/*
 * Checks the JSON-RPC call to the daemon from both ends: what the fixture daemon receives, and
 * what the caller gets for each kind of reply. Most tests start the fixture and then call
 * daemon_rpc with a fresh state; the call takes address and token from daemon.json and leaves them
 * in the state. Tests that need a different daemon.json overwrite it after start(), because
 * start() has to read the fixture's own file first. The last tests build requests without a
 * daemon, or name a listener in the file that must stay unreached.
 */
#include <gtest/gtest.h>

#include "daemon/discovery.hpp"
#include "daemon/rpc.hpp"
#include "integration/bystander.hpp"
#include "integration/daemon/fixture_daemon.hpp"

namespace torvane::daemon {
namespace {

using test_support::Bystander;
using testing::Sandbox;

class DaemonRpc : public ::testing::Test {
 protected:
  // url and token hold what the fixture wrote at its start, apart from state, so a test can tell
  // what the call itself changed.
  void start(std::vector<std::pair<std::string, std::string>> env = {}) {
    fixture = testing::start_fixture_daemon(box, std::move(env));
    ASSERT_TRUE(fixture->started());
    auto payload = load_daemon_file();
    ASSERT_TRUE(payload && payload->url && payload->token);
    url = *payload->url;
    token = *payload->token;
  }
  // Number of /rpc requests that reached the fixture.
  int rpc_calls() {
    std::string log = Sandbox::read_file(box.path() / "daemon-runner.mjs.log");
    // Calls answered with 401 are counted too, which is how the renewal tests see a second
    // attempt.
    int n = 0;
    for (auto pos = log.find("rpc call "); pos != std::string::npos; pos = log.find("rpc call ", pos + 1)) ++n;
    return n;
  }
  // Has the fixture answer with exactly this status and body, so that daemon_rpc reads a text
  // chosen by the test.
  Result<json> raw_reply(int status, const std::string& body) {
    return daemon_rpc(state, "reply.raw", json{{"status", status}, {"body", body}});
  }

  Sandbox box;
  DaemonState state;
  std::unique_ptr<testing::FixtureProcess> fixture;
  std::string url, token;
};

TEST_F(DaemonRpc, PostsTheCallWithTokenAndOrigin) {
  start();
  auto reply = daemon_rpc(state, "echo", std::nullopt);
  ASSERT_TRUE(reply) << reply.error();
  // Absent parameters go out as an explicit null. The keys are in alphabetical order because json
  // sorts them.
  EXPECT_EQ((*reply)["raw"], R"({"id":1,"jsonrpc":"2.0","method":"echo","params":null})");
  EXPECT_EQ((*reply)["origin"], "torvane://localhost");
  EXPECT_EQ((*reply)["contentType"], "application/json");
  EXPECT_EQ((*reply)["hasAuthorization"], true);
  // daemon_info read daemon.json on the way and stored what it found.
  EXPECT_EQ(state.url, url);
  EXPECT_EQ(state.token, token);

  auto with_params = daemon_rpc(state, "anything", json{{"b", 1}, {"a", json::array({true})}});
  ASSERT_TRUE(with_params);
  EXPECT_EQ(*with_params, (json{{"a", json::array({true})}, {"b", 1}}));
}

TEST_F(DaemonRpc, NoTokenMeansNoAuthorizationHeader) {
  start({{"TORVANE_FIXTURE_OPEN", "1"}});
  // The file now has an address but no token, so the call has nothing to put into an Authorization
  // header.
  Sandbox::write_file(box.store / "daemon.json", json{{"url", url + "//"}}.dump());
  auto reply = daemon_rpc(state, "echo", json(nullptr));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["hasAuthorization"], false);
  EXPECT_EQ(state.url, url);  // trailing slashes gone
}

// The error key decides before result and whatever the HTTP status: a null error beside result 5
// still fails, while a 404 with a result succeeds. The message is passed on only if it is a
// string, even an empty one; otherwise the text is "RPC Error". A reply with neither key, even an
// array, is a success with null.
TEST_F(DaemonRpc, ReplyShapes) {
  start();
  struct Case {
    int status;
    std::string body;
    bool ok;
    json result;
    std::string error;
  } cases[] = {
      {200, R"({"jsonrpc":"2.0","id":1,"result":[1,"two"]})", true, json::array({1, "two"}), ""},
      {200, R"({"result":"text"})", true, "text", ""},
      {200, R"({"jsonrpc":"2.0","id":1})", true, nullptr, ""},
      {200, R"([1,2])", true, nullptr, ""},
      {200, R"({"error":null,"result":5})", false, nullptr, "RPC Error"},
      {200, R"({"error":{"message":7}})", false, nullptr, "RPC Error"},
      {200, R"({"error":"plain"})", false, nullptr, "RPC Error"},
      {200, R"({"error":{"code":-1,"message":"boom"}})", false, nullptr, "boom"},
      {200, R"({"error":{"message":""}})", false, nullptr, ""},
      {500, R"({"jsonrpc":"2.0","error":{"message":"server broke"}})", false, nullptr, "server broke"},
      {404, R"({"result":"still read"})", true, "still read", ""},
  };
  for (const auto& c : cases) {
    auto reply = raw_reply(c.status, c.body);
    ASSERT_EQ(reply.ok(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(*reply, c.result) << c.body;
    } else {
      EXPECT_EQ(reply.error(), c.error) << c.body;
    }
  }
  // A reply nested 100,000 deep is refused as unreadable, not copied.
  auto deep = raw_reply(200, R"({"result":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
  ASSERT_FALSE(deep);
  // The text {"result": takes 10 characters, so column 138 is the 128th opening bracket: the
  // object and 127 arrays inside it are accepted, and the next level is refused.
  EXPECT_EQ(deep.error(),
            "Failed to parse RPC JSON response: error decoding response body: parse error at line 1, column 138: "
            "recursion limit exceeded");
  auto not_json = raw_reply(200, "<html>");
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error().rfind("Failed to parse RPC JSON response: ", 0), 0u) << not_json.error();
}

// The first request is refused because the token has changed. daemon_rpc reads daemon.json again,
// finds a token other than the one it sent, and repeats the call with it, which makes two requests
// for one reply.
TEST_F(DaemonRpc, RenewsOnceAfter401WhenTheFileNamesANewToken) {
  start({{"TORVANE_FIXTURE_ROTATE_TOKEN", "once"}});
  auto reply = daemon_rpc(state, "echo", std::nullopt);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["rotations"], 1);
  EXPECT_EQ(rpc_calls(), 2);
  EXPECT_NE(state.token, token);  // the renewed token is kept
  EXPECT_EQ(state.token, load_daemon_file()->token);
}

TEST_F(DaemonRpc, NoThirdAttemptWhenTheRenewedCallIs401Again) {
  // Here the renewed token is refused as well. The second 401 is final, so a call makes at most
  // two requests even if the file names a new token each time.
  start({{"TORVANE_FIXTURE_ROTATE_TOKEN", "always"}});
  auto reply = daemon_rpc(state, "echo", std::nullopt);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Unauthorized");
  EXPECT_EQ(rpc_calls(), 2);
}

TEST_F(DaemonRpc, A401WithAnUnchangedFileStands) {
  start();
  // The file names a token that the daemon does not take, and it stays so.
  Sandbox::write_file(box.store / "daemon.json", json{{"url", url}, {"token", "not-the-token"}}.dump());
  auto reply = daemon_rpc(state, "echo", std::nullopt);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Unauthorized");
  // Reading the file again gives the same token that was just refused, so a repeat could not
  // succeed and is not made.
  EXPECT_EQ(rpc_calls(), 1);
  EXPECT_EQ(reply.error().find("not-the-token"), std::string::npos);
}

TEST_F(DaemonRpc, DaemonNotRunning) {
  start();
  fixture.reset();  // the daemon ends; its daemon.json stays behind
  auto reply = daemon_rpc(state, "echo", std::nullopt);
  ASSERT_FALSE(reply);
  // The file left behind still names an address, so the call gets as far as the connection and
  // fails there.
  EXPECT_EQ(reply.error().rfind("RPC request failed: ", 0), 0u) << reply.error();
  EXPECT_EQ(reply.error().find(token), std::string::npos);
}

TEST(BuildDaemonRpcRequest, BaseWithoutSlashesAndOptionalBearer) {
  json body = daemon_rpc_body("m", std::nullopt);
  EXPECT_EQ(to_compact(body), R"({"id":1,"jsonrpc":"2.0","method":"m","params":null})");
  auto with_token = build_daemon_rpc_request(body, DaemonInfo{"http://127.0.0.1:54321//", "t"});
  ASSERT_TRUE(with_token) << with_token.error();
  EXPECT_EQ(with_token->method, "POST");
  EXPECT_EQ(with_token->url, "http://127.0.0.1:54321/rpc");
  using H = std::pair<std::string, std::string>;
  EXPECT_EQ(with_token->headers, (std::vector<H>{{"Origin", "torvane://localhost"},
                                                 {"Content-Type", "application/json"},
                                                 {"Authorization", "Bearer t"}}));
  auto without = build_daemon_rpc_request(body, DaemonInfo{"http://127.0.0.1:54321", std::nullopt});
  ASSERT_TRUE(without) << without.error();
  // Origin and Content-Type remain; without a token the Authorization header is left out, not sent
  // empty.
  EXPECT_EQ(without->headers.size(), 2u);
}

TEST(BuildDaemonRpcRequest, GoesToTheAddressAsCheckedNeverToAnotherReading) {
  json body = daemon_rpc_body("m", std::nullopt);
  // The stored text is parsed once; the client gets what the parser wrote.
  auto spelled = build_daemon_rpc_request(body, DaemonInfo{"  HTTP://0x7F.1:54321/a/../b/  ", "t"});
  ASSERT_TRUE(spelled) << spelled.error();
  EXPECT_EQ(spelled->url, "http://127.0.0.1:54321/b/rpc");
  // An authority the URL rules end at the backslash, which libcurl reads as a
  // user name before 192.0.2.2: refused before any request is made.
  auto split = build_daemon_rpc_request(body, DaemonInfo{"http://127.0.0.1\\@192.0.2.2:54321", "t"});
  ASSERT_FALSE(split);
  EXPECT_EQ(split.error(), kNotALoopbackAddressText);
}

TEST(DaemonAddressWithUserInfo, IsRefusedAndNoRequestLeavesForAnotherHost) {
  Sandbox box;
  Bystander other;
  // The flag has to start out false, or the checks in the loop would say nothing about the
  // requests made there.
  ASSERT_FALSE(other.was_reached());
  DaemonState state;
  state.url = "http://127.0.0.1:9";  // nothing listens there
  const std::string secret = "secret-daemon-token";
  const std::string port = std::to_string(other.port());
  // Both addresses use the listener's port, so a request that followed either of them would be
  // aimed at that port.
  for (const std::string& url : {"http://127.0.0.1\\@127.0.0.2:" + port, "http://user:pw@127.0.0.1:" + port}) {
    SCOPED_TRACE(url);
    Sandbox::write_file(box.store / "daemon.json", json{{"url", url}, {"token", secret}}.dump());
    EXPECT_FALSE(read_daemon_file(state));
    auto info = daemon_info(state);
    // A refused file changes nothing: the address set before the loop stays, and the token beside
    // the bad address is not taken either.
    EXPECT_EQ(info.url, "http://127.0.0.1:9");
    EXPECT_FALSE(info.token);
    auto reply = daemon_rpc(state, "echo", json{{"to", "anyone"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().find(secret), std::string::npos);
    (void)discover_daemon(state);  // its health check neither
    // Discovery may store another address, so these lines check only that the refused address and
    // its token were not kept.
    EXPECT_NE(state.url, url);
    EXPECT_NE(state.token, secret);
    EXPECT_FALSE(other.was_reached());
  }
}

}  // namespace
}  // namespace torvane::daemon
