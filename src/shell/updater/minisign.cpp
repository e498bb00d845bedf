/*
 * Reads minisign keys and signatures into fixed-size structs and checks data against them. Both
 * parsers take off an outer Base64 layer where there is one, split the text into lines, decode the
 * line that matters and cut its bytes at fixed offsets: two of algorithm, eight of key id, then
 * the key or signature. verify takes both results, compares the ids, then checks the signature
 * over the file and after it the one over the trusted comment. Decoding and verify both make sure
 * first that libsodium is initialised.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace torvane::shell::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // The static runs sodium_init once, even with several threads calling. It returns 1 when the
  // library was already initialised, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  return s;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  text = trim(text);
  // Four characters hold at most three bytes, with three to spare for a partial group: the 56
  // characters of a 42-byte key get 45 bytes of room.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // No characters are set to be ignored and no end pointer is given, so a line break inside the
  // text or anything left over after the Base64 makes decoding fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// The views point into `text`, which must outlive them. Blank lines inside are kept, as
// parse_signature goes by line number, but a final line break adds none: "a\nb\n" gives two lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool is_base64_text(std::string_view s) {
  for (char c : trim(s))
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
  return !trim(s).empty();
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  // Minisign prints the id's little-endian number.
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  // Runs from the last byte to the first, so the bytes 01 02 03 04 05 06 07 08 print as
  // "0807060504030201".
  for (int i = 7; i >= 0; --i) {
    text += digits[key_id[i] >> 4];
    text += digits[key_id[i] & 0xf];
  }
  return text;
}

Result<MinisignPublicKey> parse_public_key(std::string_view base64_text) {
  // A file's plain text does not decode, because its comment line has characters outside Base64,
  // so it stays as given and is read below as well.
  std::string file_text(base64_text);
  // The configured form is the whole file in Base64; a bare key line is its
  // own Base64 and decodes to 42 bytes.
  if (auto decoded = decode_base64(base64_text); decoded && decoded->size() != 42)
    file_text.assign(decoded->begin(), decoded->end());
  std::string_view key_line;
  for (auto line : lines_of(file_text)) {
    // The first line that is neither comment nor blank is the key, and later lines are ignored.
    // With no such line key_line stays empty and fails the size check.
    if (line.substr(0, kUntrusted.size()) == kUntrusted || trim(line).empty()) continue;
    key_line = line;
    break;
  }
  auto raw = decode_base64(key_line);
  if (!raw || raw->size() != 42) return err("the updater public key is not a minisign public key");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return err("the updater public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  // 2 bytes of algorithm, 8 of key id and 32 of key make up the 42.
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignSignature> parse_signature(std::string_view text) {
  std::string file_text(text);
  if (trim(text).substr(0, kUntrusted.size()) != kUntrusted) {
    auto decoded = is_base64_text(text) ? decode_base64(text) : std::nullopt;
    if (!decoded) return err("the update signature is not valid Base64");
    file_text.assign(decoded->begin(), decoded->end());
  }
  auto lines = lines_of(file_text);
  // The lines are found by position, so the size is tested before any index is used. Lines after
  // the fourth are ignored.
  if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return err("the update signature is incomplete: a minisign signature has four lines");
  auto sig = decode_base64(lines[1]);
  if (!sig || sig->size() != 74) return err("the update signature is malformed: its signature line is not 74 bytes");
  MinisignSignature s;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    s.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    s.prehashed = true;
  else
    return err("the update signature uses an unknown algorithm");
  // 2 bytes of algorithm, 8 of key id and 64 of signature make up the 74.
  std::memcpy(s.key_id.data(), sig->data() + 2, 8);
  std::memcpy(s.signature.data(), sig->data() + 10, 64);
  // The comment is not trimmed, since the global signature covers its exact bytes.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64)
    return err("the update signature is malformed: its trusted comment signature is not 64 bytes");
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

Status verify(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data) {
  if (!sodium_ready()) return err("the signature library could not be initialised");
  // A matching id proves nothing, as neither signature covers it; comparing it first gives a
  // clearer error when the key differs.
  if (signature.key_id != key.key_id)
    return err("the update was signed with another key (key id " + key_id_text(signature.key_id) + ", expected " +
               key_id_text(key.key_id) + ")");
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t message_len = data.size();
  if (signature.prehashed) {
    // The full 64-byte digest, without a key, is what a prehashed signature covers. message then
    // points into digest, which therefore lives outside this block.
    crypto_generichash(digest.data(), digest.size(), message, message_len, nullptr, 0);
    message = digest.data();
    message_len = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_len, key.key.data()) != 0)
    return err("the update's signature does not match the downloaded file");
  // The global signature covers the 64 signature bytes followed directly by the comment. A comment
  // altered on its own passes the check above and fails here.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return err("the update signature's trusted comment does not match its signature");
  return {};
}

}  // namespace torvane::shell::updater
