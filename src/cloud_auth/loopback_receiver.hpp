#pragma once
// The small HTTP/1.1 receiver on 127.0.0.1 to which the gateway's sign-in page
// may report its result ("/ok" with tokens, "/fail" with an error). It answers
// every request with a short plain-text reply, which only a request that sent
// the gateway's origin may read, hands the first result that the gateway's
// page sent to the sign-in and then stops. A request that arrives incomplete
// is answered "400 Bad Request" and not judged.
#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cloud_auth/outcome.hpp"

namespace torvane::cloud_auth {

// Requests are read for at most this long after the connection was accepted,
// and given up on after this much silence.
inline constexpr std::chrono::seconds kConnectionTimeLimit{5};
inline constexpr std::chrono::milliseconds kReadSilenceLimit{500};
// A request that does not fit is answered "400 Bad Request", as is one that
// stops before its head has ended or before its declared body is in.
inline constexpr std::size_t kMaxRequestBytes = 64 * 1024;

struct RequestExtent {
  bool complete = false;
  // Head, blank line and declared body; nullopt until the head has ended.
  // A length that does not fit in 64 bits is the largest value.
  std::optional<std::uint64_t> total;
};
RequestExtent loopback_request_complete(std::string_view received);

// The received bytes as text, invalid UTF-8 replaced.
std::string loopback_request_text(std::string_view received);

struct LoopbackRoute {
  // Refused: a report on "/ok" or "/fail" that does not carry the gateway's
  // origin as its one Origin field; it is answered "403 Forbidden" and not taken.
  enum class Kind { Report, Preflight, NotFound, Refused };
  Kind kind = Kind::NotFound;
  std::optional<SignInOutcome> outcome;  // Report: Tokens or Failed
  bool from_gateway = false;             // the request sent the gateway's origin
};
LoopbackRoute handle_loopback_request(std::string_view request_text, std::string_view gateway_origin);

// The whole reply texts, byte for byte; their CORS fields let `allowed_origin`
// read them, or no page when it is empty.
std::string loopback_text_reply(std::string_view status, std::string_view body, std::string_view allowed_origin);
std::string loopback_preflight_reply(std::string_view allowed_origin);

// The sign-in's end of the receiver: sending (or dropping it unsent) stops
// the receiver once it has answered the connection it is serving.
class ReceiverShutdown {
 public:
  struct Control;
  explicit ReceiverShutdown(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  ReceiverShutdown(ReceiverShutdown&&) = default;
  ReceiverShutdown& operator=(ReceiverShutdown&&) = delete;
  ~ReceiverShutdown() { send(); }
  void send();

 private:
  std::shared_ptr<Control> control_;
};

// Binds a listener on 127.0.0.1 with a port the system picks.
Result<asio::ip::tcp::acceptor> bind_loopback_listener(asio::io_context& io);

// Starts the receiver as a detached task on the listener's run time. It takes
// reports only from pages of `gateway_origin` ("scheme://host[:port]").
ReceiverShutdown start_loopback_receiver(asio::ip::tcp::acceptor listener, std::shared_ptr<OutcomeSlot> slot,
                                         std::string gateway_origin);

}  // namespace torvane::cloud_auth
