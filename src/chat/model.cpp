/*
 * Turns a requested model name and a thinking level into the name sent, by a linear search of a
 * small fixed table.
 */
#include "chat/model.hpp"

namespace torvane::chat {

namespace {

struct ModelRow {
  const char* requested;
  const char* thinking_off;
  const char* thinking_on;
};

constexpr ModelRow kModels[] = {
    {"auto", "deepseek-chat", "deepseek-flash"},
    {"deepseek-reasoner", "deepseek-chat", "deepseek-reasoner"},
    {"deepseek-v4", "deepseek-v4-pro", "deepseek-v4-pro"},
    {"deepseek-v4-flash", "deepseek-flash", "deepseek-flash"},
    {"deepseek-chat", "deepseek-chat", "deepseek-chat"},
    {"deepseek-flash", "deepseek-flash", "deepseek-flash"},
    {"deepseek-v4-pro", "deepseek-v4-pro", "deepseek-v4-pro"},
};

}  // namespace

std::string map_chat_model(const std::string& model, const std::string& thinking_level) {
  bool off = thinking_level == "off";
  for (const auto& row : kModels) {
    // "deepseek-reasoner" becomes "deepseek-chat" when off and keeps its name otherwise; rows with
    // equal columns ignore the level.
    if (model == row.requested) return off ? row.thinking_off : row.thinking_on;
  }
  return model;
}

}  // namespace torvane::chat
