#pragma once
// A small HTTP client over libcurl. One easy handle per request, so a Client
// can be shared between threads; every call blocks its thread until the
// response has been read or a time-out has run out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace torvane::http {

struct ClientOptions {
  // Time-out for a whole request, from sending to the end of the body
  // (streamed bodies included); zero means none.
  std::chrono::milliseconds timeout{0};
  // Ignore every proxy setting (environment and system), as loopback requests must.
  bool no_proxy = false;
  // Follow up to five redirects (download hosts hand files out that way).
  // Off by default: a request that carries a token must not travel on.
  bool follow_redirects = false;
  // The longest silence allowed, from sending until the end of the body: the
  // request fails as timed out once no byte has arrived for this long, however
  // long it has run in all (a stream that keeps sending goes on). Checked about
  // once a second at the least; zero means none.
  std::chrono::milliseconds idle_timeout{0};
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct Response {
  long status = 0;
  std::string body;
};

// Receives the body piece by piece once the status is known; returning false
// aborts the transfer (the call then fails with "aborted by the receiver").
using ChunkHandler = std::function<bool(long status, std::string_view chunk)>;

// Receives the final response head: its status, and the body's length when
// the head gives it.
using HeadHandler = std::function<void(long status, std::optional<std::uint64_t> content_length)>;

// Why a streamed request failed, for callers that must tell a failure before
// the response head from one while reading the body.
struct StreamFailure {
  std::string text;            // the library's own description
  bool is_connect = false;     // arose while connecting (a connect time-out included)
  bool is_timeout = false;     // the whole-request time-out or the silence limit ran out
  bool head_received = false;  // the response head had fully arrived
  long status = 0;             // the head's status when it arrived
};

struct StreamOutcome {
  long status = 0;                       // on success
  std::optional<StreamFailure> failure;  // nothing when the body ended normally
};

class Client {
 public:
  // Fails when the HTTP library cannot be initialised.
  static Result<Client> create(ClientOptions options);

  // Sends the request and reads the whole body. A response of any status is a
  // success; a transport failure or time-out is an error with the library's text.
  Result<Response> send(const Request& request) const;

  // Like send, but hands the body to on_chunk as it arrives instead of keeping
  // it. Answers the status.
  Result<long> send_streamed(const Request& request, const ChunkHandler& on_chunk) const;

  // Like send_streamed, with the failure's kind instead of its text alone.
  StreamOutcome stream(const Request& request, const ChunkHandler& on_chunk) const;

  // Like send_streamed, and tells on_head about the response head before the
  // first piece of the body.
  Result<long> download(const Request& request, const HeadHandler& on_head, const ChunkHandler& on_chunk) const;

  const ClientOptions& options() const { return options_; }

 private:
  explicit Client(ClientOptions options) : options_(options) {}
  ClientOptions options_;
};

}  // namespace torvane::http
