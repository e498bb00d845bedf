#include "daemon/rpc.hpp"

#include <chrono>

#include "base/app_origin.hpp"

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

http::Request build_daemon_rpc_request(const json& body, const DaemonInfo& info) {
  std::string base = info.url;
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
  auto response = client->send(build_daemon_rpc_request(body, first));
  if (!response) return err("RPC request failed: " + response.error());

  if (response->status == 401) {
    if (auto fresh = read_daemon_file(state); fresh && !same_target(*fresh, first)) {
      response = client->send(build_daemon_rpc_request(body, *fresh));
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
