/*
 * Turns the named arguments of a command call into typed values, or into an error that names both
 * the key and the command. Each typed reader first fetches a pointer to the JSON value, then
 * checks its type and copies it out. Required readers go through lookup and treat a missing key as
 * an error, while optional ones go through lookup_optional, which folds null into absence. Nothing
 * is modified or remembered between calls, so keys can be read in any order, though the first
 * failing read decides which error a caller stopping there reports.
 */
#include "app/dispatch/args.hpp"

namespace torvane::app {

namespace {

std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + describe_unexpected(found) + ", expected " + std::string(expected);
}

// The JSON reader's name for an unsigned integer of the machine's word size.
constexpr std::string_view kCountExpected = "usize";

}  // namespace

// For key "name" of pin_project the text starts "invalid args `name` for command `pin_project`: ".
Error ArgReader::wrap(std::string_view key, const std::string& reason) const {
  return err("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

// Has three outcomes: an error for a bytes payload, nullptr for an absent key, or a pointer into
// args_ that is valid only as long as the arguments are. A null value comes back as a real
// pointer.
Result<const json*> ArgReader::lookup(std::string_view key) const {
  if (args_.is_bytes())
    return wrap(key, "command " + command_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  const json& all = args_.as_json();
  // Arguments that are not an object count as an object without keys.
  if (!all.is_object()) return static_cast<const json*>(nullptr);
  auto it = all.find(key);
  return it == all.end() ? nullptr : &*it;
}

Result<const json*> ArgReader::lookup_optional(std::string_view key) const {
  auto found = lookup(key);
  // An error or an absent key falls through and is returned unchanged.
  if (found && *found && (*found)->is_null()) return static_cast<const json*>(nullptr);
  return found;
}

Result<std::string> ArgReader::string(std::string_view key) const {
  auto found = lookup(key);
  // Errors from lookup are already wrapped, so they pass on as they are; wrapping again would
  // repeat the prefix.
  if (!found) return Error{found.error()};
  if (!*found) return wrap(key, "command " + command_ + " missing required key " + std::string(key));
  // An explicit null lands here as a wrong type, not as a missing key.
  if (!(*found)->is_string()) return wrap(key, invalid_type(**found, "a string"));
  return (*found)->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
  auto found = lookup_optional(key);
  if (!found) return Error{found.error()};
  if (!*found) return std::optional<std::string>{};
  if (!(*found)->is_string()) return wrap(key, invalid_type(**found, "a string"));
  return std::optional<std::string>((*found)->get<std::string>());
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Error{found.error()};
  if (!*found) return wrap(key, "command " + command_ + " missing required key " + std::string(key));
  // There is no coercion: 1 or "true" is refused.
  if (!(*found)->is_boolean()) return wrap(key, invalid_type(**found, "a boolean"));
  return (*found)->get<bool>();
}

Result<std::optional<std::uint64_t>> ArgReader::optional_count(std::string_view key) const {
  auto found = lookup_optional(key);
  if (!found) return Error{found.error()};
  const json* v = *found;
  if (!v) return std::optional<std::uint64_t>{};
  // Tested before the signed case because is_number_integer also holds for unsigned values, and
  // those above the signed 64-bit maximum would not survive the int64 read below.
  if (v->is_number_unsigned()) return std::optional<std::uint64_t>(v->get<std::uint64_t>());
  if (v->is_number_integer()) {
    // A parsed document stores only negative integers as signed; a value
    // built in code may hold a non-negative one there as well.
    auto n = v->get<std::int64_t>();
    if (n >= 0) return std::optional<std::uint64_t>(static_cast<std::uint64_t>(n));
    return wrap(key, "invalid value: " + describe_unexpected(*v) + ", expected " + std::string(kCountExpected));
  }
  // Fractions end up here too: 1.5 is an invalid type, whereas -1 is an invalid value.
  return wrap(key, invalid_type(*v, kCountExpected));
}

Result<std::optional<json>> ArgReader::optional_value(std::string_view key) const {
  auto found = lookup_optional(key);
  if (!found) return Error{found.error()};
  if (!*found) return std::optional<json>{};
  return std::optional<json>(**found);
}

Result<std::optional<platform_session::StoredPlatformGrant>> ArgReader::optional_grant(std::string_view key) const {
  using Grant = platform_session::StoredPlatformGrant;
  auto found = lookup_optional(key);
  if (!found) return Error{found.error()};
  if (!*found) return std::optional<Grant>{};
  auto grant = platform_session::grant_from_json(**found);
  // The grant parser's own reason is kept and gains the key and command here.
  if (!grant) return wrap(key, grant.error());
  return std::optional<Grant>(std::move(grant).value());
}

}  // namespace torvane::app
