// The loopback receiver: its reading, routing and replies, and the receiver
// itself over real sockets.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "cloud_auth/loopback_receiver.hpp"

namespace torvane::cloud_auth {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;
using Kind = LoopbackRoute::Kind;

// "tokens a/r/3600", "failed <text>", "closed".
std::string describe(const SignInOutcome& outcome) {
  // get_if gives a null pointer for an alternative that is not held, so the third one falls
  // through to "closed". Tokens are compared as compact JSON, in which an absent field does not
  // appear.
  if (auto* t = std::get_if<SsoTokens>(&outcome)) return "tokens " + to_compact(to_json(*t));
  if (auto* f = std::get_if<Failed>(&outcome)) return "failed " + f->text;
  return "closed";
}

// The origin of the gateway whose page may report.
constexpr std::string_view kGateway = "https://gw.example";

// The request with an Origin field naming the gateway, right after its request line.
std::string from_gateway(std::string request) {
  // The inserted text starts with its own line break, and the break already there then ends the
  // Origin line, so a head that is cut off in mid-field keeps its tail. A request with no line
  // break gets the field at its end: "GET\t/ok?accessToken=a" becomes a request line followed by
  // one field.
  auto end_of_line = request.find("\r\n");
  request.insert(end_of_line == std::string::npos ? request.size() : end_of_line,
                 "\r\nOrigin: " + std::string(kGateway));
  return request;
}

// The replies as a client reads them, spelled out, readable by the gateway's
// page or by none.
enum class Readable { ByNoPage, ByGateway };
std::string cors(Readable readable) {
  return std::string(readable == Readable::ByGateway ? "Access-Control-Allow-Origin: https://gw.example\r\n" : "") +
         "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
         "Access-Control-Allow-Headers: Content-Type\r\n";
}
std::string text_reply(const std::string& status, Readable readable = Readable::ByNoPage) {
  const std::string body = status == "200 OK" ? "OK" : "NO";
  return "HTTP/1.1 " + status + "\r\n" + cors(readable) +
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Content-Length: 2\r\n"
         "Connection: close\r\n"
         "\r\n" +
         body;
}
std::string preflight_reply(Readable readable = Readable::ByNoPage) {
  return "HTTP/1.1 204 No Content\r\n" + cors(readable) +
         "Content-Length: 0\r\n"
         "Connection: close\r\n"
         "\r\n";
}
// A report is taken only from the gateway's page, so its answer always names it.
const std::string kOk = text_reply("200 OK", Readable::ByGateway);
const std::string kNotFound = text_reply("404 Not Found");
const std::string kBadRequest = text_reply("400 Bad Request");
const std::string kForbidden = text_reply("403 Forbidden");
const std::string kPreflight = preflight_reply();

// An empty origin argument has to leave the Allow-Origin line out altogether, not send it with an
// empty value.
TEST(LoopbackReplies, AreTheExactTexts) {
  EXPECT_EQ(loopback_text_reply("200 OK", "OK", kGateway), kOk);
  EXPECT_EQ(loopback_text_reply("404 Not Found", "NO", kGateway), text_reply("404 Not Found", Readable::ByGateway));
  EXPECT_EQ(loopback_text_reply("404 Not Found", "NO", ""), kNotFound);
  EXPECT_EQ(loopback_text_reply("403 Forbidden", "NO", ""), kForbidden);
  EXPECT_EQ(loopback_preflight_reply(kGateway), preflight_reply(Readable::ByGateway));
  EXPECT_EQ(loopback_preflight_reply(""), kPreflight);
}

TEST(LoopbackRequest, CompletenessFollowsTheHeadAndTheDeclaredBody) {
  struct Case {
    std::string bytes;
    bool complete;
    std::optional<std::uint64_t> total;
  };
  // This head is 19 + 9 = 28 bytes, the base of the totals below. "Content-Length: 4" and the
  // blank line add 21, so the head ends at 49, and the four declared bytes make 53.
  const std::string head = "POST /ok HTTP/1.1\r\nHost: x\r\n";
  // The total is the head plus the declared body, and a request is complete once that many bytes
  // are in. The field name matches in any case, and the value may have blanks around it and a
  // leading plus. A space before the colon, a minus sign, other text or a number beyond 64 bits
  // counts as no body. Of two lengths the first holds: 68 + 1 = 69. The largest 64-bit length does
  // not wrap when the head is added but stays at the maximum. A head with the byte 0xFF, which is
  // not UTF-8, gets no total.
  const Case cases[] = {
      {"", false, std::nullopt},
      {"\r\n\r", false, std::nullopt},
      {"\r\n\r\n", true, 4},
      {"GET /ok HTTP/1.1\r\nHost: x\r\n", false, std::nullopt},
      {"GET /ok HTTP/1.1\r\n\r\ntrailing", true, 20},
      {head + "Content-Length: 4\r\n\r\nab", false, 53},
      {head + "Content-Length: 4\r\n\r\nabcdef", true, 53},
      {head + "content-LENGTH:  +4 \r\n\r\nabcd", true, 56},
      {head + "Content-Length : 4\r\n\r\n", true, 50},
      {head + "Content-Length: x4\r\n\r\n", true, 50},
      {head + "Content-Length: -4\r\n\r\n", true, 50},
      {head + "Content-Length: 1\r\nContent-Length: 9\r\n\r\na", true, 69},
      {head + "Content-Length: 99999999999999999999\r\n\r\n", true, 68},
      {head + "Content-Length: 18446744073709551615\r\n\r\n", false, std::numeric_limits<std::uint64_t>::max()},
      {"Content-Length: 5\r\n\r\n", true, 21},  // the first line is the request line
      {"GET / HTTP/1.1\r\nX: \xff\r\nContent-Length: 0\r\n\r\n", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto extent = loopback_request_complete(c.bytes);
    EXPECT_EQ(extent.complete, c.complete);
    EXPECT_EQ(extent.total, c.total);
  }
}

// The path decides first: OPTIONS on an unknown path is NotFound, not Preflight. Paths are
// compared exactly, with no percent-decoding or change of case, while methods match in any case.
// The request line splits at blanks, a tab or even a two-byte no-break space, so "GET HTTP/1.1"
// has "HTTP/1.1" as its path and is not found.
TEST(LoopbackRequest, RoutesByPathThenMethod) {
  struct Case {
    std::string request;
    Kind kind;
    const char* outcome = "";
  };
  const std::string json_head = "POST /ok HTTP/1.1\r\nContent-Type: application/json\r\n\r\n";
  // On /fail a body that is not JSON, or whose error is empty or not a string, falls back to the
  // stock text. On /ok a body that cannot be read gets a failure text of its own.
  const std::string fail_head = "POST /fail HTTP/1.1\r\n\r\n";
  // For /ok, a non-empty error outweighs an access token, and a null or empty error counts as
  // none. An array gives the fields by position, so ["a",null,7,null] is accessToken,
  // refreshToken, expiresIn and error. One with three items is refused, like a doubled key, a
  // quoted or negative number or text after the JSON. Such a refusal is still a Report, with a
  // failed outcome.
  const Case cases[] = {
      {"GET /ok?accessToken=a&refreshToken=r&expiresIn=60 HTTP/1.1\r\n\r\n", Kind::Report,
       R"(tokens {"accessToken":"a","refreshToken":"r","expiresIn":60})"},
      {"get  /ok?accessToken=a HTTP/1.1\r\n\r\n", Kind::Report, R"(tokens {"accessToken":"a"})"},
      {"GET\t/ok?accessToken=a", Kind::Report, R"(tokens {"accessToken":"a"})"},
      {"GET\xC2\xA0/ok?accessToken=a HTTP/1.1\r\n\r\n", Kind::Report, R"(tokens {"accessToken":"a"})"},
      {"GET /ok HTTP/1.1\r\n\r\n", Kind::Report, "failed Gateway did not return an access token"},
      {"GET /fail?error=denied HTTP/1.1\r\n\r\n", Kind::Report, "failed denied"},
      {"GET /fail HTTP/1.1\r\n\r\n", Kind::Report, "failed Desktop SSO exchange failed"},
      {"GET /ok/ HTTP/1.1\r\n\r\n", Kind::NotFound},
      {"GET /OK HTTP/1.1\r\n\r\n", Kind::NotFound},
      {"GET /%6Fk HTTP/1.1\r\n\r\n", Kind::NotFound},
      {"GET /other?accessToken=a HTTP/1.1\r\n\r\n", Kind::NotFound},
      {"GET HTTP/1.1\r\n\r\n", Kind::NotFound},
      {"HEAD /ok HTTP/1.1\r\n\r\n", Kind::NotFound},
      {"PUT /ok HTTP/1.1\r\n\r\n", Kind::NotFound},
      {"OPTIONS /ok HTTP/1.1\r\n\r\n", Kind::Preflight},
      {"options /fail HTTP/1.1\r\n\r\n", Kind::Preflight},
      {"OPTIONS /elsewhere HTTP/1.1\r\n\r\n", Kind::NotFound},
      {json_head + R"({"accessToken":"a","refreshToken":"","expiresIn":5,"other":{"x":[1]}})", Kind::Report,
       R"(tokens {"accessToken":"a","expiresIn":5})"},
      {json_head + R"({"accessToken":"a","error":"denied"})", Kind::Report, "failed denied"},
      {json_head + R"({"accessToken":"a","error":""})", Kind::Report, R"(tokens {"accessToken":"a"})"},
      {json_head + R"({"error":null})", Kind::Report, "failed Gateway did not return an access token"},
      {json_head + R"(["a",null,7,null] )", Kind::Report, R"(tokens {"accessToken":"a","expiresIn":7})"},
      {json_head + R"({"accessToken":"a","accessToken":"b"})", Kind::Report,
       "failed Invalid desktop auth loopback body"},
      {json_head + R"({"accessToken":"a","expiresIn":"5"})", Kind::Report, "failed Invalid desktop auth loopback body"},
      {json_head + R"({"accessToken":"a","expiresIn":-5})", Kind::Report, "failed Invalid desktop auth loopback body"},
      {json_head + R"({"accessToken":"a"} x)", Kind::Report, "failed Invalid desktop auth loopback body"},
      {json_head + R"(["a",null,7])", Kind::Report, "failed Invalid desktop auth loopback body"},
      {json_head + "", Kind::Report, "failed Invalid desktop auth loopback body"},
      {fail_head + R"({"error":"denied"})", Kind::Report, "failed denied"},
      {fail_head + R"({"error":5})", Kind::Report, "failed Desktop SSO exchange failed"},
      {fail_head + R"({"error":""})", Kind::Report, "failed Desktop SSO exchange failed"},
      {fail_head + "not json", Kind::Report, "failed Desktop SSO exchange failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto route = handle_loopback_request(from_gateway(c.request), kGateway);
    EXPECT_EQ(route.kind, c.kind);
    // A route without an outcome compares as an empty string, so the NotFound and Preflight rows,
    // which leave the outcome out, also check that none is made.
    EXPECT_EQ(route.outcome ? describe(*route.outcome) : "", c.outcome);
  }
}

TEST(LoopbackRequest, OnlyTheGatewaysPageIsTaken) {
  struct Case {
    std::string fields;  // between the request line and the blank line
    Kind get_and_post;   // what a report by GET and by POST becomes
  };
  // The value must equal the gateway's origin byte for byte once blanks are trimmed: no
  // lower-casing of the host, no dropping of port 443 or a final slash, no match by prefix. The
  // field name matches in any case, but not with a space before the colon. Two Origin fields are
  // refused in either order, so neither the first nor the last one wins.
  const Case cases[] = {
      {"Origin: https://gw.example\r\n", Kind::Report},
      {"origin:\t https://gw.example  \r\n", Kind::Report},
      {"", Kind::Refused},  // a local process, or a navigation
      {"Origin: https://evil.example\r\n", Kind::Refused},
      {"Origin: null\r\n", Kind::Refused},
      {"Origin: \r\n", Kind::Refused},
      {"Origin: https://GW.example\r\n", Kind::Refused},
      {"Origin: https://gw.example/\r\n", Kind::Refused},
      {"Origin: https://gw.example:443\r\n", Kind::Refused},
      {"Origin: https://gw.example.evil.example\r\n", Kind::Refused},
      {"Origin: http://gw.example\r\n", Kind::Refused},
      {"Origin : https://gw.example\r\n", Kind::Refused},
      {"X-Origin: https://gw.example\r\n", Kind::Refused},
      {"Referer: https://gw.example/auth\r\n", Kind::Refused},
      {"Origin: https://gw.example\r\nOrigin: https://evil.example\r\n", Kind::Refused},
      {"Origin: https://evil.example\r\nOrigin: https://gw.example\r\n", Kind::Refused},
  };
  const std::string body = R"({"accessToken":"a"})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    for (const std::string& request :
         {"GET /ok?accessToken=a HTTP/1.1\r\n" + c.fields + "\r\n", "GET /fail?error=x HTTP/1.1\r\n" + c.fields + "\r\n",
          "POST /ok HTTP/1.1\r\n" + c.fields + "Content-Length: 19\r\n\r\n" + body,
          "POST /fail HTTP/1.1\r\n" + c.fields + "\r\n"}) {
      auto route = handle_loopback_request(request, kGateway);
      EXPECT_EQ(route.kind, c.get_and_post) << request;
      EXPECT_EQ(route.outcome.has_value(), c.get_and_post == Kind::Report) << request;
      EXPECT_EQ(route.from_gateway, c.get_and_post == Kind::Report) << request;
    }
    // Preflights and other paths are answered as before, whoever asks; only
    // the gateway's page may read the answer.
    auto preflight = handle_loopback_request("OPTIONS /ok HTTP/1.1\r\n" + c.fields + "\r\n", kGateway);
    EXPECT_EQ(preflight.kind, Kind::Preflight);
    EXPECT_EQ(preflight.from_gateway, c.get_and_post == Kind::Report);
    auto other = handle_loopback_request("GET /other HTTP/1.1\r\n" + c.fields + "\r\n", kGateway);
    EXPECT_EQ(other.kind, Kind::NotFound);
    EXPECT_EQ(other.from_gateway, c.get_and_post == Kind::Report);
  }
}

// ---- over real sockets ----

class Receiver : public ::testing::Test {
 protected:
  // Two threads run the context, so the receiver's handlers may run in parallel. The work guard,
  // built with the fixture, keeps run() from returning before there is anything to do.
  void SetUp() override {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    auto listener = bind_loopback_listener(io_);
    ASSERT_TRUE(listener.ok()) << listener.error();
    port_ = listener->local_endpoint().port();
    outcome_ = slot_->receiver();
    shutdown_.emplace(start_loopback_receiver(std::move(listener).value(), slot_, std::string(kGateway)));
  }
  void TearDown() override {
    // The order counts: the receiver is told to end first, then the guard lets run() return when
    // no work is left, and only then can the joins succeed. Joining with the guard still held
    // would hang.
    shutdown_.reset();
    work_.reset();
    for (auto& t : threads_) t.join();
  }

  tcp::socket connect() {
    tcp::socket s(client_io_);
    s.connect({asio::ip::make_address_v4("127.0.0.1"), port_});
    return s;
  }

  static void send(tcp::socket& s, std::string_view bytes) { asio::write(s, asio::buffer(bytes)); }

  // Everything until the receiver closes its side.
  static std::string read_reply(tcp::socket& s) {
    // An error of whatever kind ends the loop, the normal end of the stream among them, and what
    // has come so far is returned. While the receiver keeps the connection open, this call blocks.
    std::string out;
    char buf[1024];
    asio::error_code ec;
    for (;;) {
      std::size_t n = s.read_some(asio::buffer(buf), ec);
      if (ec) return out;
      out.append(buf, n);
    }
  }

  // The client leaves its sending side open, so the receiver has to find the end of the request
  // from its head and declared length, or give up by its own limits.
  std::string round_trip(std::string_view request) {
    auto s = connect();
    send(s, request);
    return read_reply(s);
  }

  std::string outcome(std::chrono::milliseconds wait = 2s) {
    if (outcome_.wait_for(wait) != std::future_status::ready) return "<none>";
    return describe(outcome_.get());
  }

  // The receiver has closed its listener: connections are refused.
  bool refuses_connections() {
    // The listener closes on the receiver's threads, perhaps after the client has its reply, so
    // the first connects may still get through. A hundred tries 10 ms apart allow about a second.
    for (int i = 0; i < 100; ++i) {
      tcp::socket s(client_io_);
      asio::error_code ec;
      s.connect({asio::ip::make_address_v4("127.0.0.1"), port_}, ec);
      if (ec == asio::error::connection_refused) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::vector<std::thread> threads_;
  asio::io_context client_io_;
  std::shared_ptr<OutcomeSlot> slot_ = std::make_shared<OutcomeSlot>();
  std::future<SignInOutcome> outcome_;
  std::optional<ReceiverShutdown> shutdown_;
  unsigned short port_ = 0;
};

TEST_F(Receiver, GetReportIsAnsweredDeliveredAndEndsTheReceiver) {
  EXPECT_EQ(round_trip(from_gateway("GET /ok?accessToken=a&expiresIn=60 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), kOk);
  EXPECT_EQ(outcome(), R"(tokens {"accessToken":"a","expiresIn":60})");
  EXPECT_TRUE(refuses_connections());
}

TEST_F(Receiver, RequestsWithoutAResultAreAnsweredAndTheReceiverGoesOn) {
  // This origin is only the beginning of the gateway's, so the answer names none.
  EXPECT_EQ(round_trip("OPTIONS /ok HTTP/1.1\r\nOrigin: https://gw\r\n\r\n"), kPreflight);
  EXPECT_EQ(round_trip("GET /elsewhere HTTP/1.1\r\n\r\n"), kNotFound);
  {
    auto empty = connect();
    empty.shutdown(tcp::socket::shutdown_send);
    EXPECT_EQ(read_reply(empty), kBadRequest);
  }
  {
    auto silent = connect();  // says nothing for 500 ms
    EXPECT_EQ(read_reply(silent), kBadRequest);
  }
  EXPECT_EQ(outcome(0ms), "<none>");
  EXPECT_EQ(round_trip(from_gateway("POST /fail HTTP/1.1\r\nContent-Length: 18\r\n\r\n{\"error\":\"denied\"}")), kOk);
  EXPECT_EQ(outcome(), "failed denied");
  EXPECT_TRUE(refuses_connections());
}

// A browser lets a page send a text/plain POST to another origin without a preflight, so refusing
// the preflight is not enough and the report itself has to be turned away. The refusals name no
// origin, so the page cannot read them.
TEST_F(Receiver, ReportsFromAnotherOriginOrNoneAreAnsweredButNotTaken) {
  // A page of another origin (its engine names the origin) and a local process (no Origin at all).
  EXPECT_EQ(round_trip("POST /ok HTTP/1.1\r\nOrigin: https://evil.example\r\nContent-Type: text/plain\r\n"
                       "Content-Length: 26\r\n\r\n{\"accessToken\":\"attacker\"}"),
            kForbidden);
  EXPECT_EQ(round_trip("GET /fail?error=aborted HTTP/1.1\r\nOrigin: null\r\n\r\n"), kForbidden);
  EXPECT_EQ(round_trip("GET /ok?accessToken=attacker HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), kForbidden);
  EXPECT_EQ(round_trip("POST /fail HTTP/1.1\r\nContent-Length: 19\r\n\r\n{\"error\":\"aborted\"}"), kForbidden);
  // Their preflight is answered without naming any origin, so the engine does not send the report.
  EXPECT_EQ(round_trip("OPTIONS /ok HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n"), kPreflight);
  EXPECT_EQ(outcome(0ms), "<none>");
  // The sign-in goes on: the gateway's page still ends it.
  EXPECT_EQ(round_trip(from_gateway("GET /ok?accessToken=mine HTTP/1.1\r\n\r\n")), kOk);
  EXPECT_EQ(outcome(), R"(tokens {"accessToken":"mine"})");
  EXPECT_TRUE(refuses_connections());
}

TEST_F(Receiver, RequestInPiecesIsAssembledAndCutAtTheDeclaredBody) {
  auto s = connect();
  const std::string body = R"({"accessToken":"a","refreshToken":"r"})";
  // The cut falls inside the name Content-Length. The pauses make it likely that the pieces arrive
  // in separate reads, and each stays under the 500 ms of silence after which the receiver gives
  // up.
  send(s, from_gateway("POST /ok HTTP/1.1\r\nContent-Type: application/json\r\nContent-Len"));
  std::this_thread::sleep_for(200ms);
  send(s, "gth: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10));
  std::this_thread::sleep_for(200ms);
  // The body has 38 bytes, of which the last 28 come here with extra text. Left in, that text
  // would make the JSON invalid and the outcome a failure.
  send(s, body.substr(10) + "garbage after the body");
  EXPECT_EQ(read_reply(s), kOk);
  EXPECT_EQ(outcome(), R"(tokens {"accessToken":"a","refreshToken":"r"})");
}

TEST_F(Receiver, AnswersWhatOnlyTheGatewaysPageMayRead) {
  const std::string gateway = "Origin: https://gw.example\r\n";
  const std::string evil = "Origin: https://evil.example\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"OPTIONS /ok HTTP/1.1\r\n" + gateway + "\r\n", preflight_reply(Readable::ByGateway)},
      {"OPTIONS /ok HTTP/1.1\r\n" + evil + "\r\n", preflight_reply()},
      {"OPTIONS /fail HTTP/1.1\r\n\r\n", preflight_reply()},
      {"GET /elsewhere HTTP/1.1\r\n" + gateway + "\r\n", text_reply("404 Not Found", Readable::ByGateway)},
      {"GET /elsewhere HTTP/1.1\r\n" + evil + "\r\n", kNotFound},
      {"GET /ok?accessToken=a HTTP/1.1\r\n" + evil + "\r\n", kForbidden},
      {"GET /ok?accessToken=a HTTP/1.1\r\n" + gateway + evil + "\r\n", kForbidden},
  };
  // The cases share one receiver, each on its own connection. That works only because none of them
  // is a taken report, after which the next connect would be refused.
  for (const auto& [request, reply] : cases) EXPECT_EQ(round_trip(request), reply) << request;
  EXPECT_EQ(outcome(0ms), "<none>");
}

TEST_F(Receiver, IncompleteRequestsAreAnsweredBadRequestAndNotJudged) {
  struct Case {
    std::string bytes;
    bool then_close;  // else the client falls silent
  };
  const std::string body = R"({"accessToken":"a"})";
  // Judged on the bytes at hand, each row would yield an outcome and end the sign-in. The fourth
  // is the closest call: its 19-byte body is whole JSON, but 20 bytes are declared.
  const Case cases[] = {
      {from_gateway("GET /ok?accessToken=a HTTP/1.1\r\nHost: 127.0.0.1\r\n"), false},
      {from_gateway("GET /fail?error=cut HTTP/1.1\r\n"), true},
      {from_gateway("POST /ok HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"accessToken\":"), false},
      {from_gateway("POST /ok HTTP/1.1\r\nContent-Length: 20\r\n\r\n" + body), true},
      {from_gateway("POST /fail HTTP/1.1\r\nContent-Length: 5\r\n\r\n"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto s = connect();
    send(s, c.bytes);
    if (c.then_close) s.shutdown(tcp::socket::shutdown_send);
    EXPECT_EQ(read_reply(s), kBadRequest);
  }
  EXPECT_EQ(outcome(0ms), "<none>");
  EXPECT_EQ(round_trip(from_gateway("POST /ok HTTP/1.1\r\nContent-Length: 19\r\n\r\n" + body)), kOk);
  EXPECT_EQ(outcome(), R"(tokens {"accessToken":"a"})");
}

TEST_F(Receiver, SlowClientIsCutOffAfterFiveSecondsAndNotJudged) {
  auto s = connect();
  auto started = std::chrono::steady_clock::now();
  // A report whose head is still coming after 5 s: one byte every 200 ms
  // would take 20 s for this field.
  send(s, from_gateway("GET /ok?accessToken=slow HTTP/1.1\r\n"));
  // That is 8 + 92 + 4 = 104 bytes. Gaps of 200 ms stay below the 500 ms silence limit, so only
  // the limit on the whole request can stop this client.
  const std::string rest = "X-Slow: " + std::string(92, 'x') + "\r\n\r\n";
  std::promise<std::string> reply;
  std::thread reader([&] { reply.set_value(read_reply(s)); });
  auto answered = reply.get_future();
  std::size_t sent = 0;
  for (; sent < rest.size(); ++sent) {
    asio::error_code ec;
    asio::write(s, asio::buffer(rest.data() + sent, 1), ec);
    // The wait for the answer is also the pause between bytes. A failed write ends the loop too,
    // since the receiver may close while bytes are still on their way.
    if (ec || answered.wait_for(200ms) == std::future_status::ready) break;
  }
  reader.join();
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answered.get(), kBadRequest);
  // A break leaves sent at the index of the last byte tried; only a full run of the loop reaches
  // 104. This bounds the cut-off from above, and the elapsed time bounds it from below with half a
  // second to spare.
  EXPECT_LT(sent, rest.size()) << "the whole request went through";
  EXPECT_GE(elapsed, 4500ms);
  EXPECT_EQ(outcome(0ms), "<none>");
  EXPECT_EQ(round_trip(from_gateway("GET /ok?accessToken=late HTTP/1.1\r\n\r\n")), kOk);
  EXPECT_EQ(outcome(), R"(tokens {"accessToken":"late"})");
}

// Neither refused request has an Origin, yet the answer is Bad Request and not Forbidden: size is
// judged before the sender.
TEST_F(Receiver, OversizedRequestIsRefusedWithoutEndingTheReceiver) {
  // Declared beyond the limit: answered once the head is in, body unread.
  EXPECT_EQ(round_trip("POST /ok HTTP/1.1\r\nContent-Length: 70000\r\n\r\n{\"accessToken\":\"a\""), kBadRequest);
  // A head that never ends within the limit.
  EXPECT_EQ(round_trip("GET /ok?accessToken=a HTTP/1.1\r\nX: " + std::string(80000, 'x')), kBadRequest);
  EXPECT_EQ(outcome(0ms), "<none>");
  EXPECT_EQ(round_trip(from_gateway("GET /ok?accessToken=a HTTP/1.1\r\nX: " + std::string(60000, 'x') + "\r\n\r\n")),
            kOk);
  EXPECT_EQ(outcome(), R"(tokens {"accessToken":"a"})");
}

TEST_F(Receiver, ShutdownWaitsForTheConnectionBeingServed) {
  auto s = connect();
  send(s, "OPTIONS /ok HTTP/1.1\r\n");  // incomplete: the receiver keeps reading
  // Time for the receiver to accept the connection and read the first piece, so that the shutdown
  // finds it in mid-request. Both pauses together stay under the 500 ms silence limit.
  std::this_thread::sleep_for(100ms);
  shutdown_->send();
  std::this_thread::sleep_for(100ms);
  send(s, "\r\n");
  EXPECT_EQ(read_reply(s), kPreflight);
  EXPECT_TRUE(refuses_connections());
  EXPECT_EQ(outcome(0ms), "<none>");
}

TEST_F(Receiver, DroppedShutdownEndsTheReceiverToo) {
  // Destroyed without send(); TearDown's own reset then finds an empty optional.
  shutdown_.reset();
  EXPECT_TRUE(refuses_connections());
}

}  // namespace
}  // namespace torvane::cloud_auth
