#pragma once
// Digests, random bytes and identifiers (OpenSSL libcrypto underneath).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::crypto {

std::array<std::uint8_t, 32> sha256(std::string_view data);
std::string hex_lower(const std::uint8_t* data, std::size_t len);
std::string base64(const std::uint8_t* data, std::size_t len);
// Decodes standard base64; characters outside the alphabet (line breaks,
// padding) are skipped and a trailing partial byte is dropped.
std::vector<std::uint8_t> base64_decode(std::string_view text);

// Cryptographically strong random bytes; aborts if the system cannot supply them.
void random_bytes(std::uint8_t* out, std::size_t len);

// Random UUID, version 4, lower-case hyphenated form.
std::string uuid_v4();

// The UUID version 4 made of 16 random bytes (its version and variant bits
// set) in its simple form: 32 lower-case hexadecimal digits, no hyphens.
std::string uuid_v4_simple(std::array<std::uint8_t, 16> random);

}  // namespace torvane::crypto
