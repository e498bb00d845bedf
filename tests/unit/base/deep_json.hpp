#pragma once
// JSON text nested to a given depth, for the tests of the nesting limit.
#include <string>

namespace torvane::deep_json {

// depth arrays one inside the other around inner: "[[[inner]]]".
inline std::string nested_arrays(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// depth objects one inside the other: {"a":{"a":...{"a":inner}...}}.
inline std::string nested_objects(std::size_t depth, const std::string& inner = "1") {
  std::string out;
  out.reserve(depth * 6 + inner.size());
  for (std::size_t i = 0; i < depth; ++i) out += "{\"a\":";
  out += inner;
  out.append(depth, '}');
  return out;
}

}  // namespace torvane::deep_json
