#pragma once
// Where a subsystem sends its events, without knowing who listens: the
// event's name and its JSON payload. An empty sink sends nowhere.
#include <functional>
#include <string_view>

#include "base/json.hpp"

namespace torvane {

using EventSink = std::function<void(std::string_view event, const json& payload)>;

}  // namespace torvane
