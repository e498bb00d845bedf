#include "chat/api_key.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/json.hpp"
#include "base/text.hpp"
#include "storage/storage_root.hpp"

namespace fs = std::filesystem;

namespace torvane::chat {

namespace {

// The whole file as text; a read error or invalid UTF-8 gives the empty text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  if (in.bad()) return {};
  std::string bytes = s.str();
  return text::is_valid_utf8(bytes) ? bytes : std::string();
}

std::optional<std::string> key_from_credentials(const fs::path& file) {
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return std::nullopt;  // no metadata: no file
  json doc = parse_json_limited(read_text(file), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto keys = doc.find("keys");
  if (keys == doc.end() || !keys->is_object()) return std::nullopt;
  auto key = keys->find("deepseek");
  if (key == keys->end() || !key->is_string()) return std::nullopt;
  return key->get<std::string>();
}

std::optional<std::string> key_from_environment() {
  const char* value = std::getenv("DEEPSEEK_API_KEY");
  if (!value || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> resolve_chat_api_key(const fs::path& storage_root) {
  if (auto key = key_from_credentials(storage_root / "credentials.json")) return key;
  return key_from_environment();
}

std::optional<std::string> resolve_chat_api_key() {
  return resolve_chat_api_key(storage::storage_root_dir());
}

}  // namespace torvane::chat
