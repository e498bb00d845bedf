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
  auto member = [&](const char* name) -> const json* {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find(name);
    return it == reply.end() ? nullptr : &*it;
  };
  const json* access = member("accessToken");
  if (!access || !access->is_string() || access->get_ref<const std::string&>().empty())
    return err(std::string(kNoAccessTokenText));
  SsoTokens tokens{access->get<std::string>(), std::nullopt, std::nullopt};
  if (const json* refresh = member("refreshToken");
      refresh && refresh->is_string() && !refresh->get_ref<const std::string&>().empty())
    tokens.refresh_token = refresh->get<std::string>();
  if (const json* lifetime = member("expiresIn"); lifetime && lifetime->is_number_unsigned())
    tokens.expires_in = lifetime->get<std::uint64_t>();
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
    reply = json::parse(text);
  } catch (const json::exception& e) {
    return err("Invalid exchange response: " + describe_parse_error(e));
  }
  if (outcome.status >= 200 && outcome.status <= 299) return tokens_from_reply(reply);
  if (reply.is_object()) {
    auto it = reply.find("error");
    if (it != reply.end() && it->is_string()) return err(it->get<std::string>());
  }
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
