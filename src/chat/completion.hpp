#pragma once
// The streamed request to the chat-completions service and the end of the turn.
#include <chrono>
#include <optional>
#include <string>

#include "base/event_sink.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::chat {

// The DeepSeek service; the program offers no way to change it. Defined in
// service_address.cpp alone, so that a test build of the program can compile
// that one file with another fixed address.
extern const char* const kChatServiceBaseUrl;
inline constexpr std::chrono::milliseconds kChatRequestTimeout{90'000};

// Where a turn is sent: the base address (the request goes to its
// "/chat/completions") and the longest the service may stay silent (before
// its reply or between two pieces of it); a reply that keeps coming may run
// longer in all.
struct ChatService {
  std::string base_url = kChatServiceBaseUrl;
  std::chrono::milliseconds timeout = kChatRequestTimeout;
};

std::string chat_completions_url(const std::string& base_url);

// The request body: members in byte order, written compactly.
std::string build_completion_body(const json& messages, const std::string& model);

// ChatReply: text, thinking, model, usage, in that order.
ordered_json chat_reply(const std::string& text, const std::optional<std::string>& thinking,
                        const std::string& model);

struct CompletionTurn {
  EventSink events;  // the turn's events; empty: nowhere
  std::string session_id;
  std::string api_key;
  json messages;
  std::string model;  // the mapped name
};

// Sends the turn, relays its pieces as events, records the assistant turn and
// answers the ChatReply, or the command's error text.
Result<ordered_json> stream_completion(const CompletionTurn& turn, const ChatService& service);

}  // namespace torvane::chat
