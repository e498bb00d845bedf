// Fuzz target of the body reader of the sign-in receiver's "/ok". The model
// reads the same body with the library's own parser and a callback that
// counts the known members of the top-level object: a NUL byte, a text that
// does not parse, a known member given twice, a known member of the wrong
// type, or an array of other than four values is refused; otherwise the
// members are the body's.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "cloud_auth/loopback_body.hpp"

namespace {

using namespace torvane;
using cloud_auth::Body;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

constexpr std::array<const char*, 4> kMembers = {"accessToken", "refreshToken", "expiresIn", "error"};

bool take(const json& value, std::optional<std::string>& out) {
  if (value.is_string()) out = value.get<std::string>();
  return value.is_null() || value.is_string();
}

bool take(const json& value, std::optional<std::uint64_t>& out) {
  if (value.is_number_unsigned()) out = value.get<std::uint64_t>();
  return value.is_null() || value.is_number_unsigned();
}

bool take_member(std::size_t index, const json& value, Body& body) {
  switch (index) {
    case 0:
      return take(value, body.access_token);
    case 1:
      return take(value, body.refresh_token);
    case 2:
      return take(value, body.expires_in);
    default:
      return take(value, body.error);
  }
}

std::optional<Body> model(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::array<int, kMembers.size()> seen{};
  bool top_is_object = false;
  json::parser_callback_t count = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 0 && event == json::parse_event_t::object_start) top_is_object = true;
    if (depth == 1 && top_is_object && event == json::parse_event_t::key)
      for (std::size_t i = 0; i < kMembers.size(); ++i) seen[i] += parsed == kMembers[i];
    return true;
  };
  json root = json::parse(text, count, /*allow_exceptions=*/false);
  if (root.is_discarded()) return std::nullopt;
  for (int n : seen)
    if (n > 1) return std::nullopt;
  Body body;
  if (root.is_object()) {
    for (std::size_t i = 0; i < kMembers.size(); ++i)
      if (auto it = root.find(kMembers[i]); it != root.end() && !take_member(i, *it, body)) return std::nullopt;
    return body;
  }
  if (!root.is_array() || root.size() != kMembers.size()) return std::nullopt;
  for (std::size_t i = 0; i < kMembers.size(); ++i)
    if (!take_member(i, root[i], body)) return std::nullopt;
  return body;
}

bool same(const Body& a, const Body& b) {
  return a.access_token == b.access_token && a.refresh_token == b.refresh_token && a.expires_in == b.expires_in &&
         a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto body = cloud_auth::read_body(text);
  auto expected = model(text);
  check(body.ok() == expected.has_value(), "body reader and model disagree on acceptance");
  if (body) check(same(*body, *expected), "body reader and model read other members");
  else check(!body.error().empty(), "body error text is empty");
  return 0;
}
