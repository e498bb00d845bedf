/*
 * Settles the texts that are recorded and returned once a stream has ended: it picks the answer,
 * adds the notice and strips emoji, in that order.
 */
#include "chat/turn_end.hpp"

#include "base/text.hpp"
#include "storage/emoji.hpp"

namespace torvane::chat {

const std::string_view kTruncationNotice =
    "\n\n> [Limit] *(\u5DF2\u8FBE\u5230\u5355\u6B21\u6700\u5927\u751F\u6210\u957F\u5EA6\u9650\u5236 "
    "8192 tokens\uFF0C\u60A8\u53EF\u4EE5\u8F93\u5165\u201C\u7EE7\u7EED\u201D\u4EE5\u83B7\u53D6\u5269"
    "\u4F59\u5206\u6790)*";

namespace {
constexpr std::string_view kThinkingEnd = "</thinking>";
}

std::string_view text_after_marker(std::string_view text, std::size_t position) {
  return text.substr(position);
}

FinalTexts finish_texts(std::string answer, const std::string& reasoning, bool truncated) {
  if (text::trim(answer).empty() && !reasoning.empty()) {
    auto marker = reasoning.rfind(kThinkingEnd);
    std::string_view after;
    // Reasoning of "a</thinking> b" yields "b"; with nothing but blanks after the marker, the
    // whole reasoning serves as the answer.
    if (marker != std::string::npos) after = text::trim(text_after_marker(reasoning, marker + kThinkingEnd.size()));
    answer = after.empty() ? reasoning : std::string(after);
  }
  // Must follow the fallback: added earlier, the notice would make a blank answer look filled.
  if (truncated) answer += kTruncationNotice;
  FinalTexts out;
  out.text = storage::strip_emojis(answer);
  // The reasoning is kept in full even when part of it became the answer; when it is empty,
  // thinking stays unset.
  if (!reasoning.empty()) out.thinking = storage::strip_emojis(reasoning);
  return out;
}

}  // namespace torvane::chat
