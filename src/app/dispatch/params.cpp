/*
 * Runs a row's readers in order to collect the body's values.
 */
#include "app/dispatch/params.hpp"

namespace torvane::app {

Result<ParamValues> read_params(const CallContext& ctx, const std::vector<ParamReader>& params) {
  ParamValues values;
  values.reserve(params.size());
  for (const auto& read : params) {
    auto value = read(ctx);
    if (!value) return Error{value.error()};
    // Slot i must hold parameter i, because erase_body takes values by index.
    values.push_back(std::move(value).value());
  }
  return values;
}

}  // namespace torvane::app
