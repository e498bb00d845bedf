#pragma once
// Reads the server-sent-event lines of a streamed completion, chunk by chunk.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::chat {

// One piece of a streamed reply, in arrival order.
struct StreamPiece {
  enum class Kind { Reasoning, Answer };
  Kind kind;
  std::string text;
};

class SseReader {
 public:
  using PieceHandler = std::function<void(const StreamPiece&)>;
  explicit SseReader(PieceHandler on_piece) : on_piece_(std::move(on_piece)) {}

  // Takes the next chunk of the body. Each chunk becomes text by itself, so a
  // character split between chunks turns into replacement characters. Only
  // complete lines are examined; a "[DONE]" line leaves the rest of the
  // buffer for the next chunk. Only the new text is searched for a line end.
  // A line longer than kMaxLineBytes, or more than kMaxLineBytes of text kept
  // unexamined after a "[DONE]" line, is a read error: false, with error() set.
  bool feed(std::string_view chunk);

  static constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;
  const std::string& error() const { return error_; }

  // The reader's cost: the bytes its buffer holds now (examined text not yet
  // dropped included), and the bytes moved to the buffer's front so far.
  std::size_t held_bytes() const { return buffer_.size(); }
  std::size_t moved_bytes() const { return moved_; }

  const std::string& answer() const { return answer_; }
  const std::string& reasoning() const { return reasoning_; }
  bool truncated() const { return truncated_; }

 private:
  // Examines one data payload; false for "[DONE]".
  bool take_payload(std::string_view payload);

  PieceHandler on_piece_;
  // Drops the examined text at the front of the buffer once it is more than
  // half of it, so each byte is moved at most once on average.
  void compact();

  std::string buffer_;
  std::size_t head_ = 0;     // where the unexamined text of buffer_ begins
  std::size_t scanned_ = 0;  // end of the text from head_ known to hold no line feed
  std::size_t moved_ = 0;
  std::string error_;
  std::string answer_;
  std::string reasoning_;
  bool truncated_ = false;
};

// The payload of a line: every directly repeated leading "data:" removed,
// then trimmed. Nothing for a line that is not a data line.
std::optional<std::string_view> data_payload(std::string_view line);

}  // namespace torvane::chat
