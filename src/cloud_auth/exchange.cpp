#include "cloud_auth/exchange.hpp"

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/url.hpp"
#include "cloud_auth/address_rules.hpp"
#include "cloud_auth/auth_windows.hpp"

namespace torvane::cloud_auth {

namespace {

// Tokens from a 2xx reply: a non-empty access token is required; the refresh
// token and lifetime count only when they have the expected form.
Result<SsoTokens> tokens_from_reply(const json& reply) {
  auto access = string_member(reply, "accessToken");
  if (!access || access->empty()) return err(std::string(kNoAccessTokenText));
  SsoTokens tokens{*access, string_member(reply, "refreshToken"), std::nullopt};
  if (tokens.refresh_token && tokens.refresh_token->empty()) tokens.refresh_token.reset();
  if (reply.is_object()) {
    auto lifetime = reply.find("expiresIn");
    if (lifetime != reply.end() && lifetime->is_number_unsigned()) tokens.expires_in = lifetime->get<std::uint64_t>();
  }
  return tokens;
}

// A gateway on a loopback host is reached directly, never through a proxy.
bool is_loopback_origin(const std::string& origin) {
  auto url = base::parse_url(origin);
  return url && url->host && is_loopback_host(*url->host);
}

}  // namespace

Result<SsoTokens> exchange_auth_code(const std::string& origin, const std::string& code,
                                     std::chrono::milliseconds limit) {
  auto client = http::Client::create({limit, is_loopback_origin(origin)});
  if (!client) return err("Failed to build exchange client: " + client.error());

  ordered_json body = ordered_json::object();
  body["client"] = "desktop";
  body["code"] = code;
  http::Request request;
  request.method = "POST";
  request.url = origin + "/auth/sso/exchange";
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  request.body = to_compact(body);

  std::string text;
  auto outcome = client->stream(request, [&](long, std::string_view chunk) {
    text.append(chunk);
    return true;
  });
  if (outcome.failure) {
    // Whether the reply's head had arrived tells a failed request from a
    // reply that could not be read.
    const char* prefix =
        outcome.failure->head_received ? "Invalid exchange response: " : "Desktop SSO exchange failed: ";
    return err(prefix + outcome.failure->text);
  }

  json reply;
  try {
    reply = parse_json_limited(text);
  } catch (const json::exception& e) {
    return err("Invalid exchange response: " + describe_parse_error(e));
  }
  if (outcome.status >= 200 && outcome.status <= 299) return tokens_from_reply(reply);
  if (auto error = string_member(reply, "error")) return err(*error);
  return err(std::string(kExchangeFailedText));
}

void start_exchange(shell::App& app, std::string origin, std::string code, std::shared_ptr<OutcomeSlot> slot,
                    std::optional<std::string> window_to_close) {
  (void)app.runtime().spawn_blocking([&app, origin = std::move(origin), code = std::move(code), slot = std::move(slot),
                                      window_to_close = std::move(window_to_close)] {
    finish_sign_in(*slot, outcome_of(exchange_auth_code(origin, code)));
    if (window_to_close) spawn_close_auth_window(app, *window_to_close);
  });
}

}  // namespace torvane::cloud_auth
