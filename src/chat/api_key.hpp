#pragma once
// Where the chat's API key comes from.
#include <filesystem>
#include <optional>
#include <string>

namespace torvane::chat {

// The `deepseek` member of `keys` in credentials.json in the storage root when
// it is a string (unchanged, an empty one included), else the environment
// variable DEEPSEEK_API_KEY when set; else nothing. Never fails.
std::optional<std::string> resolve_chat_api_key();
std::optional<std::string> resolve_chat_api_key(const std::filesystem::path& storage_root);

}  // namespace torvane::chat
