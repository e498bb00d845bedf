/*
 * Builds one JSON-RPC request, posts it to the daemon and unpacks the reply. daemon_rpc takes the
 * address and token from the shared state, and the request builder applies the loopback rule to
 * them, as it does again to values reread from daemon.json for a retry. Transport, parse and
 * daemon errors all come back as error text in the Result.
 */
#include "daemon/rpc.hpp"

#include <chrono>

#include "base/app_origin.hpp"
#include "daemon/loopback_url.hpp"

namespace torvane::daemon {

namespace {

using namespace std::chrono_literals;

bool same_target(const DaemonInfo& a, const DaemonInfo& b) { return a.url == b.url && a.token == b.token; }

std::string parse_error_text(const std::string& what) {
  return "error decoding response body: " + without_exception_tag(what);
}

}  // namespace

json daemon_rpc_body(const std::string& method, const std::optional<json>& params) {
  json body = json::object();
  body["id"] = 1;
  body["jsonrpc"] = "2.0";
  body["method"] = method;
  body["params"] = params.value_or(json(nullptr));
  return body;
}

Result<http::Request> build_daemon_rpc_request(const json& body, const DaemonInfo& info) {
  // The request goes to the address that passed the loopback rule, as the URL
  // parser writes it, never to the stored text as another parser might read it.
  auto address = daemon_request_address(info.url);
  if (!address) return err(std::string(kNotALoopbackAddressText));
  std::string base = std::move(*address);
  while (!base.empty() && base.back() == '/') base.pop_back();
  http::Request request;
  request.method = "POST";
  request.url = base + "/rpc";
  request.headers.emplace_back("Origin", std::string(kAppOrigin));
  request.headers.emplace_back("Content-Type", "application/json");
  if (info.token) request.headers.emplace_back("Authorization", "Bearer " + *info.token);
  request.body = to_compact(body);
  return request;
}

Result<json> daemon_rpc(DaemonState& state, const std::string& method, const std::optional<json>& params) {
  const json body = daemon_rpc_body(method, params);
  auto client = http::Client::create({30s, /*no_proxy=*/true});
  if (!client) return err(client.error());

  const DaemonInfo first = daemon_info(state);
  auto request = build_daemon_rpc_request(body, first);
  if (!request) return err("RPC request failed: " + request.error());
  auto response = client->send(*request);
  if (!response) return err("RPC request failed: " + response.error());

  // Repeating the call only makes sense with another target, so it is sent again, once, if
  // daemon.json now holds a different address or token; otherwise the 401 reply goes on to the
  // parsing below.
  if (response->status == 401) {
    if (auto fresh = read_daemon_file(state); fresh && !same_target(*fresh, first)) {
      request = build_daemon_rpc_request(body, *fresh);
      if (!request) return err("RPC retry failed: " + request.error());
      response = client->send(*request);
      if (!response) return err("RPC retry failed: " + response.error());
    }
  }

  json reply;
  try {
    reply = parse_json_limited(response->body);
  } catch (const json::exception& e) {
    return err("Failed to parse RPC JSON response: " + parse_error_text(e.what()));
  }
  if (reply.is_object()) {
    // `error` is looked at before `result`, so a reply with both fails. Without a string `message`
    // the text is the fixed "RPC Error".
    if (auto error = reply.find("error"); error != reply.end()) {
      if (error->is_object())
        if (auto message = error->find("message"); message != error->end() && message->is_string())
          return err(message->get<std::string>());
      return err("RPC Error");
    }
    if (auto result = reply.find("result"); result != reply.end()) return *result;
  }
  return json(nullptr);
}

}  // namespace torvane::daemon
