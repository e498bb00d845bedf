/*
 * Turns the raw bytes of a streamed reply into answer and reasoning pieces. feed appends each
 * chunk to one buffer, cuts complete lines off its front and passes data payloads to take_payload,
 * which parses the JSON, adds the text to the running totals and calls the piece handler. head_
 * and scanned_ mark how far the buffer has been examined and searched; between calls scanned_ is
 * never before head_.
 */
#include "chat/sse_reader.hpp"

#include <algorithm>
#include <string>

#include "base/json.hpp"
#include "base/text.hpp"

namespace torvane::chat {

namespace {

constexpr std::string_view kDataPrefix = "data:";

// A non-empty string member of an object, else nothing.
std::optional<std::string> piece_member(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  auto value = it->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string_view> data_payload(std::string_view line) {
  // "data:data: x" gives "x", while "data: data: x" gives "data: x", as the blank ends the loop.
  if (!text::starts_with(line, kDataPrefix)) return std::nullopt;
  while (text::starts_with(line, kDataPrefix)) line.remove_prefix(kDataPrefix.size());
  return text::trim(line);
}

bool SseReader::feed(std::string_view chunk) {
  if (!error_.empty()) return false;
  buffer_ += text::utf8_lossy(chunk);
  for (;;) {
    std::size_t newline = buffer_.find('\n', std::max(head_, scanned_));
    if (newline == std::string::npos) {
      scanned_ = buffer_.size();
      break;
    }
    // Leaves the overlong line at head_, so that the size check after the loop reports it.
    if (newline - head_ > kMaxLineBytes) break;
    std::string_view line = text::trim(std::string_view(buffer_).substr(head_, newline - head_));
    // Stepping past the line before it is examined means a "[DONE]" line is consumed too and
    // cannot stop the next call again. The view in line still points into buffer_, so the buffer
    // must not change until the loop is over; compact therefore comes last.
    head_ = newline + 1;
    scanned_ = head_;
    if (line.empty()) continue;
    auto payload = data_payload(line);
    if (!payload) continue;
    // "[DONE]": the rest waits for the next chunk and is examined whole.
    if (!take_payload(*payload)) break;
  }
  if (buffer_.size() - head_ > kMaxLineBytes) {
    // Without a "[DONE]" the kept text holds no line feed at all.
    std::size_t first_line = buffer_.find('\n', head_);
    error_ = first_line == std::string::npos || first_line - head_ > kMaxLineBytes
                 ? "a line of the stream is longer than " + std::to_string(kMaxLineBytes) + " bytes"
                 : "more than " + std::to_string(kMaxLineBytes) + " bytes of the stream wait after \"[DONE]\"";
    buffer_ = std::string();
    head_ = scanned_ = 0;
    return false;
  }
  compact();
  return true;
}

void SseReader::compact() {
  // With 100 bytes held, head_ at 50 does nothing, while head_ at 60 moves the last 40 to the
  // front and adds 40 to moved_.
  if (head_ <= buffer_.size() / 2) return;
  moved_ += buffer_.size() - head_;
  buffer_.erase(0, head_);
  scanned_ -= head_;
  head_ = 0;
}

bool SseReader::take_payload(std::string_view payload) {
  if (payload == "[DONE]") return false;
  json event = parse_json_limited(payload, nullptr, false);
  // A payload of another shape is skipped and the stream goes on.
  if (event.is_discarded() || !event.is_object()) return true;
  auto choices = event.find("choices");
  if (choices == event.end() || !choices->is_array() || choices->empty()) return true;
  const json& choice = choices->front();
  if (!choice.is_object()) return true;
  auto finish = choice.find("finish_reason");
  if (finish != choice.end() && finish->is_string() && *finish == "length") truncated_ = true;
  auto delta = choice.find("delta");
  if (delta == choice.end()) return true;
  if (auto reasoning = piece_member(*delta, "reasoning_content")) {
    // Must come before the move into the piece, after which the source text can no longer be
    // relied on.
    reasoning_ += *reasoning;
    on_piece_({StreamPiece::Kind::Reasoning, std::move(*reasoning)});
  }
  if (auto content = piece_member(*delta, "content")) {
    answer_ += *content;
    on_piece_({StreamPiece::Kind::Answer, std::move(*content)});
  }
  return true;
}

}  // namespace torvane::chat
