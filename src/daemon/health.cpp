/*
 * Asks the daemon and the Browser Web server over HTTP whether they are up. Both checks go through
 * get_json, which folds a failed request, a status outside 2xx and a body that is not JSON into
 * one empty answer, so callers see no error text. The daemon check returns the JSON reply, the
 * other only a yes or no.
 */
#include "daemon/health.hpp"

#include <chrono>

#include "base/http.hpp"

namespace torvane::daemon {

namespace {

using namespace std::chrono_literals;

// GET url; the JSON body when the status is 2xx and the body is JSON.
std::optional<json> get_json(const std::string& url, std::chrono::milliseconds timeout) {
  auto client = http::Client::create({timeout, /*no_proxy=*/true});
  if (!client) return std::nullopt;
  http::Request request;
  request.url = url;
  auto response = client->send(request);
  if (!response || response->status < 200 || response->status > 299) return std::nullopt;
  json value = parse_json_limited(response->body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<json> check_daemon_health(std::string_view base_url) {
  // Stripped so that a base ending in a slash does not lead to //health.
  std::string base(base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return get_json(base + "/health", 1500ms);
}

std::string default_browser_web_port() { return std::to_string(kBrowserWebPort); }

std::string browser_web_address() {
  return std::string("http://") + kBrowserWebHost + ":" + std::to_string(kBrowserWebPort);
}

bool check_browser_web_health() {
  auto value = get_json(browser_web_address() + "/__torvane_web_health", 800ms);
  if (!value || !value->is_object()) return false;
  auto it = value->find("service");
  // is_string comes before get, which throws on a value of another type.
  return it != value->end() && it->is_string() && it->get<std::string>() == "torvane-browser-web";
}

}  // namespace torvane::daemon
