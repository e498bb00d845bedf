#pragma once
// The model name the request carries, from the requested one and the thinking level.
#include <string>

namespace torvane::chat {

inline constexpr const char* kDefaultModel = "deepseek-reasoner";
inline constexpr const char* kDefaultThinkingLevel = "high";

// Only a thinking level of exactly "off" changes the outcome; names the
// mapping does not know are sent unchanged.
std::string map_chat_model(const std::string& model, const std::string& thinking_level);

}  // namespace torvane::chat
