#pragma once
// The final texts of a streamed turn.
#include <optional>
#include <string>
#include <string_view>

namespace torvane::chat {

// Appended to the answer when the reply hit the output limit.
extern const std::string_view kTruncationNotice;

// The part of a text from a byte position to its end (the position lies on a
// character boundary).
std::string_view text_after_marker(std::string_view text, std::size_t position);

struct FinalTexts {
  std::string text;
  std::optional<std::string> thinking;
};

// An empty answer is taken from the reasoning (after its last "</thinking>",
// else all of it); the notice follows when truncated; emoji are removed.
FinalTexts finish_texts(std::string answer, const std::string& reasoning, bool truncated);

}  // namespace torvane::chat
