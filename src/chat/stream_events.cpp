/*
 * Builds the JSON payloads that report a turn's progress. One private builder gives each event the
 * same five members, with an empty string where a kind has nothing to say, so a receiver finds
 * them at any stage. The stage tells the kinds apart, except that the start and the reasoning
 * pieces share "thinking".
 */
#include "chat/stream_events.hpp"

namespace torvane::chat {

namespace {

json payload(const std::string& session_id, const char* stage, const char* status_text,
             const std::string& delta, const std::string& thinking_delta) {
  return {{"delta", delta},
          {"sessionId", session_id},
          {"stage", stage},
          {"statusText", status_text},
          {"thinkingDelta", thinking_delta}};
}

}  // namespace

json started_event(const std::string& session_id) {
  return payload(session_id, "thinking", "Thinking & analyzing context...", "", "");
}

json reasoning_event(const std::string& session_id, const std::string& piece) {
  return payload(session_id, "thinking", "Thinking...", "", piece);
}

json answer_event(const std::string& session_id, const std::string& piece) {
  return payload(session_id, "generating", "Generating response...", piece, "");
}

json error_event(const std::string& session_id, const std::string& error_text) {
  return payload(session_id, "error", "Error occurred", "[Error]: " + error_text, "");
}

json done_event(const std::string& session_id, const std::string& full_text) {
  // The pieces already went out as deltas, so delta stays empty; fullText carries the final text,
  // which can differ from their sum through the notice and the emoji removal.
  json event = payload(session_id, "done", "Completed", "", "");
  event["fullText"] = full_text;
  return event;
}

}  // namespace torvane::chat
