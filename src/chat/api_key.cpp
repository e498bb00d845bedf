/*
 * Finds the chat API key, looking first in credentials.json under the storage root and then in the
 * DEEPSEEK_API_KEY environment variable. Problems with the file are not reported but count as no
 * key, which leads on to the environment. Nothing is cached here, so each call looks again.
 */
#include "chat/api_key.hpp"

#include <cstdlib>
#include <system_error>

#include "base/json.hpp"
#include "base/text.hpp"
#include "platform/file_read.hpp"
#include "storage/storage_root.hpp"

namespace fs = std::filesystem;

namespace torvane::chat {

namespace {

// The whole file as text; a read error, an entry that is not a regular file
// or invalid UTF-8 gives the empty text.
std::string read_text(const fs::path& path) {
  // The outer test catches a read error, the inner one a file that does not exist.
  auto bytes = platform::read_file_if_exists(path);
  if (!bytes || !*bytes || !text::is_valid_utf8(**bytes)) return {};
  return std::move(**bytes);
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
  // Any string counts as found, even an empty one, and the environment is then not consulted.
  return key->get<std::string>();
}

std::optional<std::string> key_from_environment() {
  const char* value = std::getenv("DEEPSEEK_API_KEY");
  if (!value || !text::is_valid_utf8(value)) return std::nullopt;
  // Copies the text, since the pointer from getenv may not survive a later change to the
  // environment.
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
