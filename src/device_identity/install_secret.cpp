#include "device_identity/install_secret.hpp"

#include <array>
#include <mutex>

#include "base/crypto.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_read.hpp"
#include "platform/system_random.hpp"

namespace torvane::device_identity {

namespace fs = std::filesystem;

namespace {

constexpr std::array<json_record::Field, 2> kFields{{
    {"version", json_record::Kind::U32},
    {"secret", json_record::Kind::String},
}};
constexpr json_record::Record kRecord{"struct InstallFile", kFields};
constexpr std::uint32_t kVersion = 1;

bool is_secret(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Two UUIDs of version 4 in their simple form: 64 hexadecimal digits.
std::string new_secret() {
  std::string secret;
  for (int i = 0; i < 2; ++i) {
    std::array<std::uint8_t, 16> random;
    platform::system_random_bytes(random.data(), random.size());
    secret += crypto::uuid_v4_simple(random);
  }
  return secret;
}

// One call at a time in this process, so that two first calls cannot hand
// out two different secrets.
std::mutex& install_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<std::string> usable_install_secret(std::string_view file_text) {
  if (!text::is_valid_utf8(file_text)) return std::nullopt;
  auto record = json_record::read_text(file_text, kRecord);
  if (!record || (*record)[0].get<std::uint64_t>() != kVersion) return std::nullopt;
  // Lower-casing beyond ASCII cannot make a hexadecimal digit.
  std::string secret = ascii_lower(text::trim((*record)[1].get_ref<const std::string&>()));
  if (!is_secret(secret)) return std::nullopt;
  return secret;
}

Result<std::string> load_or_create_install_secret(const fs::path& root) {
  std::lock_guard lock(install_file_mutex());
  fs::path path = root / kInstallFileName;
  if (auto content = platform::read_file_if_exists(path); content && *content) {
    // The file keeps its text even when it differs from the normal form.
    if (auto secret = usable_install_secret(**content)) return *secret;
  }
  std::string secret = new_secret();
  ordered_json file = ordered_json::object();
  file["version"] = kVersion;
  file["secret"] = secret;
  auto failure = platform::replace_file_atomically(path, to_compact(file), {.temp_name = platform::TempName::Shared});
  if (failure) return err("Failed to store the device identity: " + failure->text);
  return secret;
}

}  // namespace torvane::device_identity
