#include "cloud_auth/loopback_receiver.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "cloud_auth/address_rules.hpp"
#include "cloud_auth/loopback_body.hpp"

namespace torvane::cloud_auth {

namespace {

// Completions as values (error code first) instead of exceptions.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kCorsMethodsAndHeaders =
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type\r\n";
constexpr std::size_t kReadArea = 8192;
constexpr std::size_t kInitialBuffer = 4096;

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Bytes taken by the Unicode white-space character at `i`, or 0.
std::size_t space_length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = at(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (at(i + 1) == 0x85 || at(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && at(i + 1) == 0x9A && at(i + 2) == 0x80) return 3;
  if (c == 0xE2 && at(i + 1) == 0x80) {
    unsigned d = at(i + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && at(i + 1) == 0x81 && at(i + 2) == 0x9F) return 3;
  if (c == 0xE3 && at(i + 1) == 0x80 && at(i + 2) == 0x80) return 3;
  return 0;
}

// The first two words of a line; words are separated by runs of white space.
std::array<std::string_view, 2> first_two_words(std::string_view line) {
  std::array<std::string_view, 2> words{};
  std::size_t i = 0;
  for (auto& word : words) {
    while (i < line.size() && space_length(line, i)) i += space_length(line, i);
    std::size_t start = i;
    while (i < line.size() && !space_length(line, i)) ++i;
    word = line.substr(start, i - start);
  }
  return words;
}

// An optional '+' and decimal digits within 64 bits; anything else is 0.
std::uint64_t read_content_length(std::string_view value) {
  value = text::trim(value);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc() && end == value.data() + value.size() ? n : 0;
}

// The values of the head's fields called `name` (any ASCII letter case, no
// blanks before the colon), in order and untrimmed; the request line is skipped.
std::vector<std::string_view> field_values(std::string_view head, std::string_view name) {
  std::vector<std::string_view> values;
  bool request_line = true;
  while (!head.empty()) {
    auto nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (request_line) {
      request_line = false;
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (equals_ascii_nocase(line.substr(0, colon), name)) values.push_back(line.substr(colon + 1));
  }
  return values;
}

std::uint64_t declared_body_length(std::string_view head) {
  auto values = field_values(head, "content-length");
  return values.empty() ? 0 : read_content_length(values.front());
}

// Only a page of the gateway's origin has a report to make: the port is told
// to nobody, so anything else (another page in any browser, which the engine
// marks with its own Origin; a local process, which sends none) could only be
// ending or hijacking the sign-in. A navigation of the sign-in window to a
// result page carries no Origin either; the window poller takes that one.
bool sent_by_gateway_page(std::string_view head, std::string_view gateway_origin) {
  auto origins = field_values(head, "origin");
  return origins.size() == 1 && text::trim(origins.front()) == gateway_origin;
}

SignInOutcome route_ok_post(std::string_view body_text) {
  auto body = read_body(body_text);
  if (!body) return Failed{"Invalid desktop auth loopback body"};
  if (body->error && !body->error->empty()) return Failed{*body->error};
  if (!body->access_token || body->access_token->empty()) return Failed{std::string(kNoAccessTokenText)};
  SsoTokens tokens{*body->access_token, std::nullopt, body->expires_in};
  if (body->refresh_token && !body->refresh_token->empty()) tokens.refresh_token = body->refresh_token;
  return tokens;
}

SignInOutcome route_fail_post(std::string_view body_text) {
  auto error = string_member(parse_json_limited(body_text, nullptr, /*allow_exceptions=*/false), "error");
  if (error && !error->empty()) return Failed{*error};
  return Failed{std::string(kExchangeFailedText)};
}

}  // namespace

RequestExtent loopback_request_complete(std::string_view received) {
  if (received.size() < 4) return {};
  auto end = received.find(kHeadEnd);
  if (end == std::string_view::npos) return {};
  std::string_view head = received.substr(0, end);
  if (!text::is_valid_utf8(head)) return {};
  std::uint64_t body = declared_body_length(head);
  std::uint64_t head_part = end + kHeadEnd.size();
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (body > kMax - head_part) return {false, kMax};
  std::uint64_t total = head_part + body;
  return {received.size() >= total, total};
}

std::string loopback_request_text(std::string_view received) { return text::utf8_lossy(received); }

LoopbackRoute handle_loopback_request(std::string_view request, std::string_view gateway_origin) {
  auto split = request.find(kHeadEnd);
  std::string_view head = request.substr(0, split);
  std::string_view body =
      split == std::string_view::npos ? std::string_view() : request.substr(split + kHeadEnd.size());
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.size() < head.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto [method, target] = first_two_words(line);
  std::string_view path = target.substr(0, target.find('?'));
  const bool from_gateway = sent_by_gateway_page(head, gateway_origin);
  auto route = [&](LoopbackRoute::Kind kind, std::optional<SignInOutcome> outcome = std::nullopt) {
    return LoopbackRoute{kind, std::move(outcome), from_gateway};
  };
  if (path != "/ok" && path != "/fail") return route(LoopbackRoute::Kind::NotFound);

  if (equals_ascii_nocase(method, "GET")) {
    auto url = base::parse_url("http://127.0.0.1" + std::string(target));
    if (!url) return route(LoopbackRoute::Kind::NotFound);
    if (!from_gateway) return route(LoopbackRoute::Kind::Refused);
    return route(LoopbackRoute::Kind::Report, outcome_of(tokens_from_callback_url(*url)));
  }
  if (equals_ascii_nocase(method, "POST")) {
    if (!from_gateway) return route(LoopbackRoute::Kind::Refused);
    return route(LoopbackRoute::Kind::Report, path == "/ok" ? route_ok_post(body) : route_fail_post(body));
  }
  if (equals_ascii_nocase(method, "OPTIONS")) return route(LoopbackRoute::Kind::Preflight);
  return route(LoopbackRoute::Kind::NotFound);
}

namespace {

std::string cors_lines(std::string_view allowed_origin) {
  std::string lines;
  if (!allowed_origin.empty()) lines = "Access-Control-Allow-Origin: " + std::string(allowed_origin) + "\r\n";
  return lines + std::string(kCorsMethodsAndHeaders);
}

}  // namespace

std::string loopback_text_reply(std::string_view status, std::string_view body, std::string_view allowed_origin) {
  std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
  out += cors_lines(allowed_origin);
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

std::string loopback_preflight_reply(std::string_view allowed_origin) {
  std::string out = "HTTP/1.1 204 No Content\r\n";
  out += cors_lines(allowed_origin);
  out += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  return out;
}

// ---- the task ----

struct ReceiverShutdown::Control {
  asio::strand<asio::io_context::executor_type> strand;
  tcp::acceptor listener;
  std::string gateway_origin;
  bool stop = false;  // on the strand only
};

void ReceiverShutdown::send() {
  if (!control_) return;
  auto control = std::move(control_);
  asio::post(control->strand, [control] {
    control->stop = true;
    asio::error_code ignored;
    control->listener.close(ignored);
  });
}

namespace {

enum class ReadEnd { Complete, Stopped, TooLarge };

// One read of at most `wait`: the bytes read, or nothing on silence, end of
// stream or an error.
asio::awaitable<std::size_t> read_once(tcp::socket& socket, std::array<char, kReadArea>& area, Clock::duration wait) {
  asio::steady_timer timer(co_await asio::this_coro::executor, wait);
  auto done = co_await (socket.async_read_some(asio::buffer(area), kNoThrow) || timer.async_wait(kNoThrow));
  if (done.index() != 0) co_return 0;
  auto [ec, n] = std::get<0>(done);
  co_return ec ? 0 : n;
}

Clock::duration next_wait(Clock::time_point deadline) {
  return std::min<Clock::duration>(deadline - Clock::now(), kReadSilenceLimit);
}

asio::awaitable<ReadEnd> read_request(tcp::socket& socket, std::string& buffer, Clock::time_point deadline,
                                      std::array<char, kReadArea>& area) {
  for (;;) {
    auto extent = loopback_request_complete(buffer);
    if (extent.complete) {
      buffer.resize(static_cast<std::size_t>(*extent.total));
      co_return ReadEnd::Complete;
    }
    if ((extent.total && *extent.total > kMaxRequestBytes) || buffer.size() >= kMaxRequestBytes)
      co_return ReadEnd::TooLarge;
    if (Clock::now() >= deadline) co_return ReadEnd::Stopped;
    std::size_t n = co_await read_once(socket, area, next_wait(deadline));
    if (n == 0) co_return ReadEnd::Stopped;
    buffer.append(area.data(), n);
  }
}

// Reads and drops what the client still sends, within the connection's time,
// so that closing does not reset the connection before it has read the reply.
asio::awaitable<void> drain(tcp::socket& socket, Clock::time_point deadline, std::array<char, kReadArea>& area) {
  while (Clock::now() < deadline) {
    std::size_t n = co_await read_once(socket, area, next_wait(deadline));
    if (n == 0) break;
  }
}

asio::awaitable<void> write_reply(tcp::socket& socket, const std::string& reply) {
  co_await asio::async_write(socket, asio::buffer(reply), kNoThrow);
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

// Serves one connection; gives the outcome of a result report.
asio::awaitable<std::optional<SignInOutcome>> serve(tcp::socket socket, std::string_view gateway_origin) {
  const auto deadline = Clock::now() + kConnectionTimeLimit;
  std::array<char, kReadArea> area;
  std::string buffer;
  buffer.reserve(kInitialBuffer);
  ReadEnd end = co_await read_request(socket, buffer, deadline, area);
  if (end != ReadEnd::Complete) {
    // Nothing, too much, or a request cut short (its head never ended, its
    // body is shorter than declared): what arrived is not what was sent, so
    // it is not judged, and no page may read the answer.
    co_await write_reply(socket, loopback_text_reply("400 Bad Request", "NO", ""));
    if (end == ReadEnd::TooLarge) co_await drain(socket, deadline, area);
    co_return std::nullopt;
  }
  LoopbackRoute route = handle_loopback_request(loopback_request_text(buffer), gateway_origin);
  // Only a page of the gateway's origin may read what the receiver answers.
  const std::string_view allowed_origin = route.from_gateway ? gateway_origin : std::string_view();
  auto reply = [&](std::string_view status) { return loopback_text_reply(status, "NO", allowed_origin); };
  switch (route.kind) {
    case LoopbackRoute::Kind::NotFound:
      co_await write_reply(socket, reply("404 Not Found"));
      co_return std::nullopt;
    case LoopbackRoute::Kind::Refused:
      co_await write_reply(socket, reply("403 Forbidden"));
      co_return std::nullopt;
    case LoopbackRoute::Kind::Preflight:
      co_await write_reply(socket, loopback_preflight_reply(allowed_origin));
      co_return std::nullopt;
    case LoopbackRoute::Kind::Report:
      break;
  }
  co_await write_reply(socket, loopback_text_reply("200 OK", "OK", allowed_origin));
  co_return std::move(route.outcome);
}

asio::awaitable<void> run_loopback_receiver(std::shared_ptr<ReceiverShutdown::Control> control,
                                            std::shared_ptr<OutcomeSlot> slot) {
  while (!control->stop) {
    auto [ec, socket] = co_await control->listener.async_accept(kNoThrow);
    if (ec) break;  // closed by the shutdown, or accepting failed
    std::optional<SignInOutcome> outcome = co_await serve(std::move(socket), control->gateway_origin);
    if (outcome) {
      finish_sign_in(*slot, std::move(*outcome));
      break;
    }
  }
  asio::error_code ignored;
  control->listener.close(ignored);
}

}  // namespace

Result<tcp::acceptor> bind_loopback_listener(asio::io_context& io) {
  tcp::acceptor listener(io);
  asio::error_code ec;
  tcp::endpoint where(asio::ip::make_address_v4("127.0.0.1"), 0);
  listener.open(where.protocol(), ec);
  if (!ec) listener.bind(where, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err(ec.message());
  return listener;
}

ReceiverShutdown start_loopback_receiver(tcp::acceptor listener, std::shared_ptr<OutcomeSlot> slot,
                                         std::string gateway_origin) {
  auto& io = static_cast<asio::io_context&>(listener.get_executor().context());
  auto control = std::make_shared<ReceiverShutdown::Control>(
      ReceiverShutdown::Control{asio::make_strand(io), std::move(listener), std::move(gateway_origin), false});
  asio::co_spawn(control->strand, run_loopback_receiver(control, std::move(slot)), asio::detached);
  return ReceiverShutdown(control);
}

}  // namespace torvane::cloud_auth
