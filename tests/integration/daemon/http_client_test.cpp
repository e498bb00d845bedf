/*
 * Runs the HTTP client against a real Node.js web server. For each test, SetUp writes a page into
 * the sandbox, starts the server and reads from its log which port it took, so every URL is built
 * from base. One test fetches the same page whole and in chunks and also covers a stopped transfer
 * and a missing page; the other ends the server first and expects an error value.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/http.hpp"
#include "integration/daemon/fixture_daemon.hpp"

namespace torvane::http {
namespace {

using daemon::testing::Sandbox;
using namespace std::chrono_literals;

// The Browser Web fixture on a free port, serving a page of known size.
class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    Sandbox::write_file(box.path() / "site" / "index.html", page);
    server = daemon::testing::start_fixture(
        box, "web-server.mjs", {{"TORVANE_WEB_PORT", "0"}, {"TORVANE_WEB_ROOT", (box.path() / "site").string()}});
    std::smatch m;
    std::string log = Sandbox::read_file(box.path() / "web-server.mjs.log");
    // Port 0 lets the system pick, so the log alone names the real port. start_fixture also
    // returns when its wait runs out; a server that never listened fails here.
    ASSERT_TRUE(std::regex_search(log, m, std::regex("listening on (\\d+)")));
    base = "http://127.0.0.1:" + m[1].str();
  }
  Sandbox box;
  std::string page = std::string(200000, 'p') + "end";
  std::unique_ptr<daemon::testing::FixtureProcess> server;
  std::string base;
};

TEST_F(HttpClient, WholeAndStreamedBodies) {
  auto client = Client::create({5s, true});
  ASSERT_TRUE(client);
  Request get;
  get.url = base + "/index.html";
  auto whole = client->send(get);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, page);

  std::string streamed;
  long seen_status = 0;
  auto status = client->send_streamed(get, [&](long s, std::string_view chunk) {
    seen_status = s;
    streamed.append(chunk);
    return true;
  });
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(seen_status, 200);
  EXPECT_EQ(streamed, page);

  // A callback that returns false turns the transfer into an error, although this URL answers with
  // 200.
  auto stopped = client->send_streamed(get, [](long, std::string_view) { return false; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "aborted by the receiver");

  Request missing;
  missing.url = base + "/nope";
  auto not_found = client->send(missing);
  ASSERT_TRUE(not_found);
  EXPECT_EQ(not_found->status, 404);
}

TEST_F(HttpClient, RefusedConnectionIsAnErrorText) {
  server.reset();
  auto client = Client::create({2s, true});
  Request get;
  get.url = base + "/";
  auto r = client->send(get);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace torvane::http
