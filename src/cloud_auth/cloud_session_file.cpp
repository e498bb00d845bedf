/*
 * One token is turned into a small JSON file and back. Both directions trim it and treat blank as
 * absent, so what is loaded matches what was saved apart from outer blanks. The first two
 * functions take the folder as a parameter; the desktop commands supply the storage root and pass
 * errors on.
 */
#include "cloud_auth/cloud_session_file.hpp"

#include <array>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_read.hpp"
#include "storage/storage_root.hpp"

namespace torvane::cloud_auth {

namespace fs = std::filesystem;

namespace {

constexpr std::array<json_record::Field, 1> kFields{{{"refreshToken", json_record::Kind::String}}};
constexpr json_record::Record kRecord{"struct CloudSessionFile", kFields};

}  // namespace

Result<std::optional<std::string>> load_cloud_session(const fs::path& root) {
  auto content = platform::read_file_if_exists(root / kCloudSessionFileName);
  if (!content) return err("Failed to read the cloud session: " + content.error());
  // Three outcomes are kept apart: a failed read is an error, an absent file is a success without
  // a token, and present bytes go on to the checks.
  if (!*content) return std::optional<std::string>();
  if (!text::is_valid_utf8(**content))
    return err("Failed to read the cloud session: stream did not contain valid UTF-8");
  auto record = json_record::read_text(**content, kRecord);
  if (!record) return err("Invalid cloud session file: " + record.error());
  // Index 0 is the place of refreshToken in kFields; a field put before it would shift this.
  auto token = text::trim((*record)[0].get_ref<const std::string&>());
  if (token.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(token));
}

Status save_cloud_session(const fs::path& root, const std::optional<std::string>& refresh_token) {
  fs::path path = root / kCloudSessionFileName;
  auto token = refresh_token ? text::trim(*refresh_token) : std::string_view();
  if (token.empty()) {
    std::error_code ec;
    fs::remove(path, ec);  // a missing file counts as cleared
    if (ec) return err("Failed to clear the cloud session: " + ec.message());
    return {};
  }
  ordered_json file = ordered_json::object();
  file["refreshToken"] = std::string(token);
  // Every save writes the one temporary name; concurrent saves take turns on it.
  auto failure = platform::replace_file_atomically(path, to_compact(file), {.temp_name = platform::TempName::Shared});
  if (!failure) return {};
  // The failing step picks the wording: Write has its own text, the other steps share the one
  // below.
  if (failure->step == platform::ReplaceFailure::Step::Write)
    return err("Failed to write the cloud session: " + failure->text);
  return err("Failed to store the cloud session: " + failure->text);
}

Result<ordered_json> desktop_cloud_session_load() {
  auto token = load_cloud_session(storage::storage_root_dir());
  if (!token) return err(token.error());
  // The first star opens the Result, the second the optional. Both arms are JSON values, so
  // absence becomes null.
  return *token ? ordered_json(**token) : ordered_json(nullptr);
}

Status desktop_cloud_session_save(std::optional<std::string> refresh_token) {
  // Runs for a clearing save too, so the folder is ensured even when there is no token to store.
  auto root = storage::ensure_storage_dir();
  if (!root) return err(root.error());
  return save_cloud_session(*root, refresh_token);
}

}  // namespace torvane::cloud_auth
