#include "chat/completion.hpp"

#include "base/http.hpp"
#include "base/text.hpp"
#include "chat/sse_reader.hpp"
#include "chat/stream_events.hpp"
#include "chat/turn_end.hpp"
#include "storage/sessions/session_commands.hpp"

namespace torvane::chat {

namespace {

void emit(const CompletionTurn& turn, const json& payload) {
  if (!turn.events) return;
  try {
    turn.events(kStreamEvent, payload);
  } catch (...) {
    // A failed emit changes nothing about the turn.
  }
}

void record_assistant(const CompletionTurn& turn, const std::string& text,
                      const std::optional<std::string>& thinking) {
  (void)storage::append_session_message(turn.session_id, "assistant", text, thinking);
}

std::string request_failed_text(const http::StreamFailure& failure) {
  // libcurl reports a single error, so there is no chain of causes to append.
  return "API request failed: " + failure.text + "; is_connect=" + (failure.is_connect ? "true" : "false") +
         "; is_timeout=" + (failure.is_timeout ? "true" : "false");
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// The most of an error reply's body that is kept for the error text.
constexpr std::size_t kMaxErrorBodyBytes = 64 * 1024;

}  // namespace

std::string chat_completions_url(const std::string& base_url) { return base_url + "/chat/completions"; }

std::string build_completion_body(const json& messages, const std::string& model) {
  json body = {{"max_tokens", 8192}, {"messages", messages}, {"model", model}, {"stream", true}};
  return to_compact(body);
}

ordered_json chat_reply(const std::string& text, const std::optional<std::string>& thinking,
                        const std::string& model) {
  ordered_json reply;
  reply["text"] = text;
  reply["thinking"] = thinking ? ordered_json(*thinking) : ordered_json(nullptr);
  reply["model"] = model;
  reply["usage"] = nullptr;
  return reply;
}

Result<ordered_json> stream_completion(const CompletionTurn& turn, const ChatService& service) {
  // A streamed answer may run for minutes; only silence ends it.
  auto client = http::Client::create({.timeout = {}, .no_proxy = false, .idle_timeout = service.timeout});
  if (!client) return err("HTTP client error: " + client.error());

  http::Request request;
  request.method = "POST";
  request.url = chat_completions_url(service.base_url);
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + turn.api_key}};
  request.body = build_completion_body(turn.messages, turn.model);

  emit(turn, started_event(turn.session_id));

  SseReader reader([&](const StreamPiece& piece) {
    emit(turn, piece.kind == StreamPiece::Kind::Reasoning ? reasoning_event(turn.session_id, piece.text)
                                                          : answer_event(turn.session_id, piece.text));
  });
  std::string error_body;
  bool error_body_full = false;
  auto outcome = client->stream(request, [&](long status, std::string_view chunk) {
    if (is_success(status)) {
      return reader.feed(chunk);  // false ends the transfer
    } else {
      error_body.append(chunk.substr(0, kMaxErrorBodyBytes - error_body.size()));
      // Enough of it to show: the rest is not read.
      if (error_body.size() == kMaxErrorBodyBytes) error_body_full = true;
      return !error_body_full;
    }
  });

  long status = outcome.failure ? outcome.failure->status : outcome.status;
  if (outcome.failure && !outcome.failure->head_received) return err(request_failed_text(*outcome.failure));

  if (!is_success(status)) {
    // A body that could not be read whole counts as empty; one cut at the
    // limit is kept up to it.
    std::string body = outcome.failure && !error_body_full ? std::string() : text::utf8_lossy(error_body);
    std::string error_text = "DeepSeek API Error (" + turn.model + "): " + body;
    record_assistant(turn, error_text, std::nullopt);
    emit(turn, error_event(turn.session_id, error_text));
    return err(error_text);
  }
  if (!reader.error().empty()) return err("Stream read error: " + reader.error());
  if (outcome.failure) return err("Stream read error: " + outcome.failure->text);

  FinalTexts final = finish_texts(reader.answer(), reader.reasoning(), reader.truncated());
  record_assistant(turn, final.text, final.thinking);
  emit(turn, done_event(turn.session_id, final.text));
  return chat_reply(final.text, final.thinking, turn.model);
}

}  // namespace torvane::chat
