/*
 * Bytes become a Body in two passes. BodySax builds the JSON tree while watching for syntax errors
 * and repeated members, which the finished tree could no longer show. read_body then checks types
 * and fills the Body, from an object by name or from an array by position. The first problem ends
 * the reading, and no partly filled Body is returned.
 */
#include "cloud_auth/loopback_body.hpp"

#include <array>

#include "base/json.hpp"

namespace torvane::cloud_auth {

namespace {

// The order matters: it gives the positions in the array form, the slots of seen_ and the case
// numbers in read_member.
constexpr std::array<std::string_view, 4> kMembers = {"accessToken", "refreshToken", "expiresIn", "error"};

std::optional<std::size_t> member_index(std::string_view key) {
  for (std::size_t i = 0; i < kMembers.size(); ++i)
    if (kMembers[i] == key) return i;
  return std::nullopt;
}

// Builds the document like the plain parser, and stops at a known member of
// the top-level object that appears a second time.
class BodySax : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit BodySax(json& root) : json_sax_dom_parser(root, /*allow_exceptions=*/false) {}

  // The parent's handlers are not virtual. These hide them, so the parser has to work on the
  // BodySax type itself for the checks to run.
  bool start_object(std::size_t n) {
    if (++depth_ == 1) top_is_object_ = true;
    return json_sax_dom_parser::start_object(n);
  }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool start_array(std::size_t n) {
    // Arrays count towards the depth as well: in {"x":[{"error":1}]} the inner key sits at depth 3
    // and is not taken for a top-level member.
    ++depth_;
    return json_sax_dom_parser::start_array(n);
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool key(std::string& k) {
    if (depth_ == 1 && top_is_object_) {
      if (auto i = member_index(k)) {
        if (seen_[*i]) {
          duplicate_ = true;
          // Returning false stops the parser; otherwise the tree would quietly keep one of the two
          // values. A repeated unknown member is let through.
          return false;
        }
        seen_[*i] = true;
      }
    }
    return json_sax_dom_parser::key(k);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    syntax_error_ = true;
    return false;
  }

  bool failed() const { return duplicate_ || syntax_error_; }

 private:
  int depth_ = 0;
  bool top_is_object_ = false;
  std::array<bool, kMembers.size()> seen_{};
  bool duplicate_ = false;
  bool syntax_error_ = false;
};

Status read_string(const json& value, std::optional<std::string>& out) {
  // Null counts as absent: out stays empty and no error arises.
  if (value.is_null()) return {};
  if (!value.is_string()) return err("invalid type, expected a string");
  out = value.get<std::string>();
  return {};
}

Status read_unsigned(const json& value, std::optional<std::uint64_t>& out) {
  if (value.is_null()) return {};
  // The library stores parsed whole numbers from 0 up as unsigned, so 3600 passes while -1, 3600.0
  // and "3600" are refused.
  if (!value.is_number_unsigned()) return err("invalid type, expected u64");
  out = value.get<std::uint64_t>();
  return {};
}

Status read_member(std::size_t index, const json& value, Body& body) {
  switch (index) {
    case 0:
      return read_string(value, body.access_token);
    case 1:
      return read_string(value, body.refresh_token);
    case 2:
      return read_unsigned(value, body.expires_in);
    default:
      return read_string(value, body.error);
  }
}

}  // namespace

Result<Body> read_body(std::string_view bytes) {
  json root;
  BodySax sax(root);
  sax_parse_text(bytes, &sax);
  if (sax.failed()) return err("the body is not a JSON record");
  Body body;
  if (root.is_object()) {
    for (const auto& [key, value] : root.items()) {
      auto index = member_index(key);
      if (!index) continue;
      if (Status st = read_member(*index, value, body); !st) return err(st.error());
    }
    return body;
  }
  if (root.is_array()) {
    // Without names, all four places must be present, with null for a missing value:
    // ["a",null,3600,null] gives an access token and a lifetime.
    if (root.size() != kMembers.size()) return err("invalid length, expected 4 members");
    for (std::size_t i = 0; i < kMembers.size(); ++i)
      if (Status st = read_member(i, root[i], body); !st) return err(st.error());
    return body;
  }
  return err("invalid type, expected a record");
}

}  // namespace torvane::cloud_auth
