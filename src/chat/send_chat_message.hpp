#pragma once
// Body of the send_chat_message command: one assistant chat turn.
#include <optional>
#include <string>

#include "base/event_sink.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "chat/completion.hpp"

namespace torvane::chat {

// Records the prompt, sends the turn to the DeepSeek service while relaying
// its pieces as "chat-stream-delta" events to `events` (an empty sink sends
// none), records the answer and replies with the ChatReply, or the error
// text. Blocks its thread; runs on a worker.
Result<ordered_json> send_chat_message(const EventSink& events, const std::string& session_id,
                                       const std::string& user_prompt,
                                       const std::optional<std::string>& model,
                                       const std::optional<std::string>& thinking_level);

// The same against another service address and time limit (tests).
Result<ordered_json> send_chat_message(const EventSink& events, const std::string& session_id,
                                       const std::string& user_prompt,
                                       const std::optional<std::string>& model,
                                       const std::optional<std::string>& thinking_level,
                                       const ChatService& service);

// The reply text when no API key is configured.
std::string no_key_text(const std::string& user_prompt);

}  // namespace torvane::chat
