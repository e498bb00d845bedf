// The whole sign-in on the headless shell: a real loopback receiver, a real
// gateway on 127.0.0.1 for the exchange, and a sign-in window whose address
// the test moves the way the gateway's pages would.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "cloud_auth/address_rules.hpp"
#include "cloud_auth/sign_in.hpp"
#include "support/headless_app.hpp"
#include "unit/cloud_auth/scripted_server.hpp"

namespace torvane::cloud_auth {
namespace {

using namespace std::chrono_literals;
using testing::json_reply;
using testing::ScriptedServer;
using SignInResult = Result<std::optional<SsoTokens>>;

// Three shapes: an error with its text, "null" for a sign-in that ended without tokens, as when
// its window is closed, and the tokens as compact JSON.
std::string describe(const SignInResult& result) {
  if (!result) return "error " + result.error();
  return *result ? "tokens " + to_compact(to_json(**result)) : "null";
}

// Ports on which this process listens on 127.0.0.1.
std::set<unsigned> own_loopback_listeners() {
  std::set<std::string> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec).string();
    // A link to a socket reads like socket:[12345]. Skipping 8 characters and taking 14 - 9 = 5
    // leaves 12345. A descriptor closed by another thread since the listing sets ec and is passed
    // over.
    if (!ec && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<unsigned> ports;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && local.rfind("0100007F:", 0) == 0 && inodes.count(inode))
      ports.insert(std::stoul(local.substr(9), nullptr, 16));
  }
  return ports;
}

// The receiver closes its listener on its own strand after the flow has
// answered, so its end is awaited rather than sampled once.
bool stops_listening(unsigned port) {
  for (int i = 0; i < 200; ++i) {
    if (own_loopback_listeners().count(port) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// sign_in blocks until the sign-in is over, so the fixture runs it on another thread while the
// test plays the user and the gateway's pages. The usual course is open(), then moving or
// destroying window_, then finish() for the result. A scripted reply has to be pushed before the
// step that leads to the exchange, because the gateway closes the connection unanswered when its
// queue is empty.
class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::WindowSettings main;
    main.label = "main";
    ASSERT_TRUE(app().create_window(main).ok());
  }

  shell::App& app() { return *headless_.app; }

  std::string login(const std::string& query = "?client=desktop&return_to=/auth/sso/desktop-callback") {
    return gateway_.origin() + "/auth/sso/login" + query;
  }

  std::future<SignInResult> start(std::string address, std::chrono::milliseconds limit = kSignInTimeLimit) {
    // Taken before the thread starts: a list made later could already hold the new window's label,
    // and wait_for_window() would then pass over it.
    before_ = labels();
    return std::async(std::launch::async, [this, address, limit] { return sign_in(app(), address, limit); });
  }

  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& w : app().windows()) out.push_back(w->label());
    return out;
  }

  // Starts a sign-in (running_) and waits for its window (window_); true once it is open.
  bool open(std::string address, std::chrono::milliseconds limit = kSignInTimeLimit) {
    running_ = start(std::move(address), limit);
    window_ = wait_for_window();
    return window_ != nullptr;
  }

  // The new sign-in window, once it is open.
  std::shared_ptr<shell::headless::HeadlessWindow> wait_for_window() {
    for (int i = 0; i < 200; ++i) {
      for (const auto& w : app().windows())
        if (w->label().rfind("cloud-auth-", 0) == 0 &&
            std::find(before_.begin(), before_.end(), w->label()) == before_.end())
          return std::dynamic_pointer_cast<shell::headless::HeadlessWindow>(w);
      std::this_thread::sleep_for(10ms);
    }
    // A function that returns a value cannot use a fatal assertion, so the failure is only
    // recorded here; the null pointer makes open() false, which the test asserts.
    ADD_FAILURE() << "no sign-in window";
    return nullptr;
  }

  bool window_gone(const std::string& label) {
    for (int i = 0; i < 200; ++i) {
      if (!app().get_window(label)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // The port of the running sign-in's loopback receiver.
  unsigned receiver_port() {
    auto ports = own_loopback_listeners();
    // The scripted gateway listens in this process too, so its port is taken out and the
    // receiver's is left. Call this while the sign-in runs, before the receiver closes.
    ports.erase(gateway_.port());
    EXPECT_EQ(ports.size(), 1u);
    return ports.empty() ? 0 : *ports.begin();
  }

  static std::string finish(std::future<SignInResult>& running, std::chrono::milliseconds wait = 5s) {
    if (running.wait_for(wait) != std::future_status::ready) return "<still running>";
    return describe(running.get());
  }

  shell::headless::HeadlessApp headless_ = shell::headless::make_app();
  ScriptedServer gateway_;
  std::vector<std::string> before_;  // windows open before the sign-in started
  // A future from std::async waits in its destructor for the thread to end. Declared after
  // headless_ and gateway_, it is destroyed before them, so sign_in does not outlive the app and
  // the server it uses, even when an assertion cuts a test short.
  std::future<SignInResult> running_;
  std::shared_ptr<shell::headless::HeadlessWindow> window_;
};

TEST_F(SignIn, RefusedAddressOpensNothingAndLeavesTheFlagClear) {
  // This label would count as a stale sign-in window. Its survival shows that the address is
  // checked before old windows are cleared away.
  shell::WindowSettings old;
  old.label = "cloud-auth-99";
  ASSERT_TRUE(app().create_window(old).ok());
  const std::pair<const char*, const char*> refused[] = {
      {"http://example.com/auth/sso/login", kRouteRefusedText.data()},
      {"https://gw.example.com/auth/sso/login/", kRouteRefusedText.data()},
      {"no scheme", "Invalid login URL: relative URL without a base"},
  };
  // Were the flag left set by the first refusal, the later addresses would be answered with
  // "Sign-in already in progress" instead of their own texts.
  for (const auto& [address, text] : refused)
    EXPECT_EQ(describe(sign_in(app(), address)), std::string("error ") + text);
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "cloud-auth-99"}));
}

TEST_F(SignIn, StaleSignInWindowsGoAndEachRunTakesTheNextNumber) {
  // The bare name and labels with the prefix "cloud-auth-" are cleared, whatever follows the
  // hyphen. Without the hyphen, or in another case, a window is left alone.
  for (const char* label : {"cloud-auth", "cloud-auth-7", "cloud-auth-x-y", "cloud-authx", "Cloud-auth-1"}) {
    shell::WindowSettings s;
    s.label = label;
    ASSERT_TRUE(app().create_window(s).ok());
  }
  ASSERT_TRUE(open(login()));
  auto others = labels();
  others.erase(std::remove(others.begin(), others.end(), window_->label()), others.end());
  EXPECT_EQ(others, (std::vector<std::string>{"main", "cloud-authx", "Cloud-auth-1"}));

  EXPECT_EQ(window_->title(), "Torvane Cloud Sign-In");
  EXPECT_EQ(window_->inner_size().width, 520);
  EXPECT_EQ(window_->inner_size().height, 760);
  EXPECT_TRUE(window_->is_always_on_top());
  EXPECT_EQ(window_->url(), login());

  const std::string first = window_->label();
  window_->destroy();
  EXPECT_EQ(finish(running_), "null");
  ASSERT_TRUE(open(login()));
  // The prefix is 11 characters long, so "cloud-auth-3" gives 3 and the second run must be
  // "cloud-auth-4". Comparing with the first run makes the number at which the count starts
  // irrelevant.
  EXPECT_EQ(window_->label(), "cloud-auth-" + std::to_string(std::stoull(first.substr(11)) + 1));
  window_->destroy();
  EXPECT_EQ(finish(running_), "null");
}

TEST_F(SignIn, DesktopCallbackCodeIsExchangedAtTheGatewayOrigin) {
  gateway_.push(json_reply("200 OK", R"({"accessToken":"at","refreshToken":"rt","expiresIn":3600})"));
  ASSERT_TRUE(open(login()));
  (void)window_->navigate(gateway_.origin() + "/auth/sso/desktop-callback?torvane_auth_code=one%20time");
  EXPECT_EQ(finish(running_), R"(tokens {"accessToken":"at","refreshToken":"rt","expiresIn":3600})");
  EXPECT_TRUE(window_gone(window_->label()));
  // The hook and the watcher see the window go, and start no exchange of their own.
  std::this_thread::sleep_for(400ms);
  auto requests = gateway_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.substr(0, requests[0].head.find("\r\n")), "POST /auth/sso/exchange HTTP/1.1");
  // The %20 of the address is decoded before the code goes into the JSON body.
  EXPECT_EQ(requests[0].body, R"({"client":"desktop","code":"one time"})");
}

TEST_F(SignIn, FailedExchangeEndsTheSignInWithTheGatewaysText) {
  // The callback below is on another host, but the exchange still goes to the login address's
  // origin: this reply is where the error text comes from.
  gateway_.push(json_reply("400 Bad Request", R"({"error":"code expired"})"));
  ASSERT_TRUE(open(login()));
  (void)window_->navigate("https://elsewhere.example/__torvane/desktop-auth-callback/?torvane_auth_code=c");
  EXPECT_EQ(finish(running_), "error code expired");
  EXPECT_TRUE(window_gone(window_->label()));
}

TEST_F(SignIn, OnlyTheGatewaysReportToTheReceiverEndsTheSignIn) {
  ASSERT_TRUE(open(login()));
  unsigned port = receiver_port();
  // Posts the body to /ok or /fail with these extra fields; the receiver's status line.
  auto report = [port](const std::string& path, const std::string& fields, const std::string& body) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)});
    asio::write(s, asio::buffer("POST " + path + " HTTP/1.1\r\n" + fields + "Content-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    std::string reply;
    asio::error_code ec;
    asio::read(s, asio::dynamic_buffer(reply), ec);
    return reply.substr(0, reply.find("\r\n"));
  };
  // Another page's tokens, another page's abort, and a local process without an Origin: none counts.
  EXPECT_EQ(report("/ok", "Origin: https://evil.example\r\n", R"({"accessToken":"attacker"})"),
            "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(report("/fail", "Origin: https://evil.example\r\n", R"({"error":"aborted"})"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(report("/ok", "", R"({"accessToken":"attacker"})"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(running_.wait_for(300ms), std::future_status::timeout);
  EXPECT_TRUE(app().get_window(window_->label()));

  EXPECT_EQ(report("/ok", "Origin: " + gateway_.origin() + "\r\n", R"({"accessToken":"posted","expiresIn":60})"),
            "HTTP/1.1 200 OK");
  EXPECT_EQ(finish(running_), R"(tokens {"accessToken":"posted","expiresIn":60})");
  EXPECT_TRUE(window_gone(window_->label()));
  EXPECT_TRUE(stops_listening(port)) << "the receiver still listens";
}

TEST_F(SignIn, ResultPageInTheWindowCountsOnlyOnTheReceiversPort) {
  ASSERT_TRUE(open(login()));
  unsigned port = receiver_port();
  (void)window_->navigate("http://127.0.0.1:" + std::to_string(port + 1) + "/ok?accessToken=wrong-port");
  std::this_thread::sleep_for(300ms);
  (void)window_->navigate("https://127.0.0.1:" + std::to_string(port) + "/ok?accessToken=tls");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(running_.wait_for(0ms), std::future_status::timeout);
  (void)window_->navigate("http://localhost:" + std::to_string(port) + "/fail?error=denied");
  EXPECT_EQ(finish(running_), "error denied");
  EXPECT_TRUE(window_gone(window_->label()));
}

TEST_F(SignIn, SecondSignInWhileOneRunsIsRefused) {
  ASSERT_TRUE(open(login()));
  // The refused call must not clear old windows either, since it would take the running sign-in's
  // window for a stale one.
  EXPECT_EQ(describe(sign_in(app(), login())), "error Sign-in already in progress");
  EXPECT_TRUE(app().get_window(window_->label()));
  window_->destroy();
  EXPECT_EQ(finish(running_), "null");
  // The flag is clear again.
  auto next = start("ftp://x/auth/sso/login");
  // This address is refused at once, so there is no window to close; getting the route text
  // instead of the "in progress" one shows that the flag is down.
  EXPECT_EQ(finish(next), std::string("error ") + kRouteRefusedText.data());
}

TEST_F(SignIn, ClosedWindowWhoseLastAddressHoldsACodeIsExchanged) {
  gateway_.push(json_reply("200 OK", R"({"accessToken":"from-close"})"));
  ASSERT_TRUE(open(login()));
  // The deep link without a code uses up the poller's one look at a callback.
  (void)window_->navigate("torvane://auth-callback");
  // The pauses give the poller time to see each address. The second one stays unused while the
  // window is open, and closing the window is what sends its code.
  std::this_thread::sleep_for(300ms);
  (void)window_->navigate(gateway_.origin() + "/auth/sso/desktop-callback?torvane_auth_code=late");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(window_->is_visible());
  EXPECT_EQ(running_.wait_for(0ms), std::future_status::timeout);
  window_->destroy();
  EXPECT_EQ(finish(running_), R"(tokens {"accessToken":"from-close"})");
  auto requests = gateway_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"client":"desktop","code":"late"})");
}

TEST_F(SignIn, WindowStuckOnABlankPageIsSentBackToTheLoginPageTwice) {
  ASSERT_TRUE(open(login()));
  // The pin holds the address at about:blank even after the flow navigates, so the blank sightings
  // go on and the test can see that the flow stops after two attempts.
  window_->pin_url("about:blank");
  std::this_thread::sleep_for(1500ms);
  auto navigations = window_->navigations();
  // The flow's own navigation, then the 3rd and the 10th blank sighting.
  EXPECT_EQ(navigations, std::vector<std::string>(3, login()));
  window_->destroy();
  EXPECT_EQ(finish(running_), "null");
}

TEST_F(SignIn, WindowWhoseAddressCannotBeReadIsSentBackTwice) {
  ASSERT_TRUE(open(login()));
  window_->pin_url("");
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(window_->navigations(), std::vector<std::string>(3, login()));
  window_->destroy();
  EXPECT_EQ(finish(running_), "null");
}

TEST_F(SignIn, NoResultWithinTheLimitTimesOut) {
  ASSERT_TRUE(open(login(), 700ms));
  // Read while the receiver is up; after the time limit there would be no port to find.
  unsigned port = receiver_port();
  EXPECT_EQ(finish(running_), "error Sign-in timed out");
  EXPECT_TRUE(window_gone(window_->label()));
  EXPECT_TRUE(stops_listening(port)) << "the receiver still listens";
}

}  // namespace
}  // namespace torvane::cloud_auth
