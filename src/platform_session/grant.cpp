/*
 * Converts the grant between JSON and its struct. Both readers check their input against one
 * record description and pass the resulting values to from_values, which fills the struct by
 * position. The writer sets the same keys by hand, so a new field has to be added to the table, to
 * from_values and to grant_to_json.
 */
#include "platform_session/grant.hpp"

#include <array>
#include <iterator>

#include "base/json_record.hpp"

namespace torvane::platform_session {

namespace {

using json_record::Kind;

// The order is binding: from_values takes v[0] as the tenant and v[6] as the platform value, so
// moving a row means changing the indexes there.
constexpr std::array<json_record::Field, 7> kFields{{
    {"tenantId", Kind::String},
    {"userId", Kind::String},
    {"token", Kind::String},
    {"expiresAt", Kind::String},
    {"proxyBaseUrl", Kind::String},
    {"models", Kind::Sequence},
    {"platform", Kind::Any},
}};

constexpr json_record::Record kRecord{"struct StoredPlatformGrant", kFields};

Result<StoredPlatformGrant> from_values(Result<json_record::Values> read) {
  if (!read) return err(read.error());
  // The values belong to this by-value parameter, so the models and the platform value can be
  // moved out below.
  auto& v = *read;
  StoredPlatformGrant grant;
  grant.tenant_id = v[0].get<std::string>();
  grant.user_id = v[1].get<std::string>();
  grant.token = v[2].get<std::string>();
  grant.expires_at = v[3].get<std::string>();
  grant.proxy_base_url = v[4].get<std::string>();
  grant.models.assign(std::make_move_iterator(v[5].begin()), std::make_move_iterator(v[5].end()));
  grant.platform = std::move(v[6]);
  return grant;
}

}  // namespace

Result<StoredPlatformGrant> grant_from_json(const json& value) {
  return from_values(json_record::read_value(value, kRecord));
}

Result<StoredPlatformGrant> grant_from_text(std::string_view text) {
  return from_values(json_record::read_text(text, kRecord));
}

ordered_json grant_to_json(const StoredPlatformGrant& grant) {
  // ordered_json keeps insertion order, so the assignments below decide the key order of the
  // output.
  ordered_json out = ordered_json::object();
  out["tenantId"] = grant.tenant_id;
  out["userId"] = grant.user_id;
  out["token"] = grant.token;
  out["expiresAt"] = grant.expires_at;
  out["proxyBaseUrl"] = grant.proxy_base_url;
  ordered_json models = ordered_json::array();
  for (const auto& m : grant.models) models.push_back(ordered_json(m));
  out["models"] = std::move(models);
  out["platform"] = ordered_json(grant.platform);
  return out;
}

}  // namespace torvane::platform_session
