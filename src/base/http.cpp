/*
 * Runs blocking HTTP requests on libcurl. The public calls of Client all go through perform, which
 * sets up a fresh handle, runs the transfer and turns its end into a status or an error. While it
 * runs, libcurl calls on_header, on_write and on_progress on the same thread, and these share one
 * Transfer on perform's stack: they pass data on and note why a transfer was ended, which perform
 * reads afterwards.
 */
#include "base/http.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace torvane::http {

namespace {

// Initialises libcurl once per process, even when several threads create their first client
// together. The result is kept, so a failed first attempt is not repeated.
bool global_init() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

using SteadyClock = std::chrono::steady_clock;

// State of one request, reached by the callbacks through their user pointer. The body goes to
// on_chunk when that is set and is appended to body otherwise, so one of the two must be given.
struct Transfer {
  CURL* easy = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  std::string* body = nullptr;
  const HeadHandler* on_head = nullptr;
  bool following_redirects = false;
  bool receiver_stopped = false;
  bool head_received = false;
  // The silence limit: when the last byte arrived (the start before any), and
  // whether the limit ended the transfer.
  std::chrono::milliseconds idle_timeout{0};
  SteadyClock::time_point last_arrival = SteadyClock::now();
  bool went_silent = false;
};

// Called by libcurl often while bytes flow and about once a second while none
// do; ends the transfer once the silence has lasted the limit.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (SteadyClock::now() - t->last_arrival < t->idle_timeout) return 0;
  // A non-zero return makes libcurl report an abort by callback; this flag lets perform report it
  // as a time-out instead.
  t->went_silent = true;
  return 1;
}

// libcurl's own wording for a request that ran out of time.
std::string timed_out_text(CURL* h, std::chrono::milliseconds elapsed, bool connected) {
  const std::string after = " timed out after " + std::to_string(elapsed.count()) + " milliseconds";
  // With a connection made, 120 of 300 bytes received and 5000 ms elapsed, the text is "Operation
  // timed out after 5000 milliseconds with 120 out of 300 bytes received". A length of -1 means
  // unknown and drops the "out of" part.
  if (!connected) return "Connection" + after;
  curl_off_t received = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::string text = "Operation" + after + " with " + std::to_string(received);
  if (length >= 0) text += " out of " + std::to_string(length);
  return text + " bytes received";
}

// Marks the end of a final (non-1xx) response head: the blank line after it.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->last_arrival = SteadyClock::now();
  std::string_view line(data, n);
  // libcurl delivers one header line per call, so a line holding only its line ending closes a
  // head.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // A redirect that is being followed is not the final head.
    bool redirect = t->following_redirects && status >= 300 && status < 400;
    // A 100 followed by a 200 reaches on_head only for the 200; a 302 counts as final only when
    // redirects are not followed.
    if (status >= 200 && !redirect) {
      t->head_received = true;
      if (t->on_head) {
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        (*t->on_head)(status, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
      }
    }
  }
  return n;
}

// Time-outs are not listed, because their code does not tell the phase; perform decides that from
// the connect time.
bool is_connect_error(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->last_arrival = SteadyClock::now();
  // The status is already known here, since the head comes before the body.
  if (t->on_chunk) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (!(*t->on_chunk)(status, std::string_view(data, n))) {
      t->receiver_stopped = true;
      return 0;  // curl then ends the transfer with a write error
    }
  } else {
    t->body->append(data, n);
  }
  return n;
}

using EasyPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Runs one request; the body goes to `body` or to `on_chunk`.
// When `failure` is given, a failed transfer also fills in its kind.
Result<long> perform(const ClientOptions& options, const Request& request, std::string* body,
                     const ChunkHandler* on_chunk, StreamFailure* failure = nullptr,
                     const HeadHandler* on_head = nullptr) {
  EasyPtr easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return err("failed to initialise the HTTP client");
  CURL* h = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer transfer{h, on_chunk, body, on_head, options.follow_redirects};
  transfer.idle_timeout = options.idle_timeout;
  const auto started = SteadyClock::now();
  transfer.last_arrival = started;

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
  // with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  if (options.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.idle_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  // The first URL may be http or https, but a redirect is followed to https alone; a sixth
  // redirect fails the request.
  if (options.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  if (options.no_proxy) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // The pattern "*" matches every host, so proxy variables in the environment have no effect.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  }

  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // Replaces only the verb; whether a body is sent depends on the fields set below. POST needs
    // no verb here, as setting the post fields selects it.
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    // libcurl does not copy these bytes, so the request must stay unchanged until the transfer
    // ends. The explicit size lets the body contain NUL bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST") {
    // Without these fields a POST that has no body would go out as a GET.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  }

  HeaderList headers(nullptr, &curl_slist_free_all);
  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      // Appending to a non-empty list returns the same head, so the old pointer is released first;
      // reset alone would free the list it is meant to keep.
      headers.release();
      headers.reset(next);
    }
  };
  for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
  // No "100-continue" round trip before the body.
  if (request.body) add_header("Expect:");
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  CURLcode rc = curl_easy_perform(h);
  // Tested before rc, because libcurl reports the receiver's stop as a plain write error.
  if (transfer.receiver_stopped) {
    if (failure) {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      *failure = StreamFailure{"aborted by the receiver", false, false, transfer.head_received, status};
    }
    return err("aborted by the receiver");
  }
  if (rc != CURLE_OK) {
    // The connect time stays 0 when no connection was completed.
    curl_off_t connected_at = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected_at);
    // The error buffer holds the more specific text but may be left empty; the general text for
    // the code then stands in.
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    const bool timeout = rc == CURLE_OPERATION_TIMEDOUT || transfer.went_silent;
    if (transfer.went_silent)
      text = timed_out_text(h, std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started),
                            connected_at != 0);
    if (failure) {
      // A time-out before the connection was made counts as a connect failure, one after it does
      // not.
      bool connect = is_connect_error(rc) || (timeout && connected_at == 0);
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      *failure = StreamFailure{text, connect, timeout, transfer.head_received, status};
    }
    return err(std::move(text));
  }
  // Statuses such as 404 or 500 arrive here too: only transport failures are errors.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace

Result<Client> Client::create(ClientOptions options) {
  if (!global_init()) return err("failed to initialise the HTTP library");
  return Client(options);
}

Result<Response> Client::send(const Request& request) const {
  Response response;
  auto status = perform(options_, request, &response.body, nullptr);
  if (!status) return err(status.error());
  response.status = *status;
  return response;
}

Result<long> Client::send_streamed(const Request& request, const ChunkHandler& on_chunk) const {
  return perform(options_, request, nullptr, &on_chunk);
}

Result<long> Client::download(const Request& request, const HeadHandler& on_head, const ChunkHandler& on_chunk) const {
  return perform(options_, request, nullptr, &on_chunk, nullptr, &on_head);
}

// Passes perform a StreamFailure to fill, so the caller gets the phase and status of a failure
// along with its text.
StreamOutcome Client::stream(const Request& request, const ChunkHandler& on_chunk) const {
  StreamOutcome outcome;
  StreamFailure failure;
  auto status = perform(options_, request, nullptr, &on_chunk, &failure);
  if (status) {
    outcome.status = *status;
  } else {
    outcome.failure = std::move(failure);
  }
  return outcome;
}

}  // namespace torvane::http
