#include "base/json.hpp"

#include <cmath>
#include <cstdio>

namespace torvane {

namespace {
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

template <class J>
std::string pretty(const J& value) {
  // nlohmann writes empty containers as "{}" / "[]" and adds no final line feed.
  return value.dump(2, ' ', false, kReplace);
}

std::string format_float(double d) {
  // Shortest text that reads back to the same number, as JSON readers print it.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", d);
    return buf;
  }
  return json(d).dump();
}
}  // namespace

std::string to_compact(const json& value) { return value.dump(-1, ' ', false, kReplace); }
std::string to_compact(const ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }
std::string to_pretty(const json& value) { return pretty(value); }
std::string to_pretty(const ordered_json& value) { return pretty(value); }

std::string describe_unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + json(value.get<std::string>()).dump(-1, ' ', false, kReplace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string describe_parse_error(const nlohmann::json::exception& error) {
  std::string what = error.what();
  if (auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
    what.erase(0, close + 2);
  if (auto quoted = what.find("; last read: '"); quoted != std::string::npos) what.erase(quoted);
  return what;
}

std::optional<std::string> string_member(const json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace torvane
