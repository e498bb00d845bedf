#pragma once
// Payloads of the "chat-stream-delta" event, one builder per kind.
#include <string>

#include "base/json.hpp"

namespace torvane::chat {

inline constexpr const char* kStreamEvent = "chat-stream-delta";

json started_event(const std::string& session_id);
json reasoning_event(const std::string& session_id, const std::string& piece);
json answer_event(const std::string& session_id, const std::string& piece);
json error_event(const std::string& session_id, const std::string& error_text);
json done_event(const std::string& session_id, const std::string& full_text);

}  // namespace torvane::chat
