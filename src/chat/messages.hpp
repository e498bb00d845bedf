#pragma once
// The system prompt and the message list of a chat turn.
#include <string>

#include "base/json.hpp"

namespace torvane::chat {

// The fixed prompt with the working folder, the workspace description and
// the mentioned-files text filled in, in that order.
std::string build_system_prompt(const std::string& cwd, const std::string& workspace_description,
                                const std::string& mentioned_files);

// {"content": ..., "role": ...}
json chat_message(const std::string& role, const std::string& content);

// The system message, then the user and assistant turns with text among the
// last ten entries of `session_messages` (when it is an array), then the
// prompt unless the list already ends with exactly that user turn.
json build_chat_messages(const std::string& system_prompt, const json* session_messages,
                         const std::string& user_prompt);

}  // namespace torvane::chat
