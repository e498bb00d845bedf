#pragma once
// Minisign signatures, checked with libsodium: Ed25519 over the file itself
// ("Ed") or over its BLAKE2b-512 digest ("ED"), made by the key whose id the
// signature names, with a second signature over the trusted comment.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::shell::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 digest
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// The key as the configuration holds it: the Base64 text of a public-key file
// (its comment line and its key line). The key line alone is accepted too.
Result<MinisignPublicKey> parse_public_key(std::string_view base64_text);

// A signature as an update manifest holds it: the Base64 text of a signature
// file; the file's own text is accepted too.
Result<MinisignSignature> parse_signature(std::string_view text);

// Whether `data` carries a valid signature by `key`; an error says why not.
Status verify(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data);

// A key id as minisign prints it: 16 upper-case hexadecimal digits.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace torvane::shell::updater
