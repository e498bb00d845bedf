// The fixed address of the chat-completions service. This file holds nothing
// else: a test build of the program links its own copy of it, compiled with
// TORVANE_CHAT_SERVICE_BASE_URL set to a loopback address, in place of this one.
#include "chat/completion.hpp"

#ifndef TORVANE_CHAT_SERVICE_BASE_URL
#define TORVANE_CHAT_SERVICE_BASE_URL "https://api.deepseek.com"
#endif

namespace torvane::chat {

const char* const kChatServiceBaseUrl = TORVANE_CHAT_SERVICE_BASE_URL;

}  // namespace torvane::chat
