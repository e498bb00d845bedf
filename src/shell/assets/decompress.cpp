#include <brotli/decode.h>

#include "shell/assets.hpp"

namespace torvane::shell {

std::optional<std::string> decompress(const EmbeddedAsset& asset) {
  // The table records each file's size, so one call into a buffer of exactly
  // that size decodes it, and a stream that wants more room is corrupt.
  std::string out(asset.original_size, '\0');
  std::size_t written = out.size();
  const auto result = BrotliDecoderDecompress(asset.size, asset.data, &written,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != asset.original_size) return std::nullopt;
  return out;
}

}  // namespace torvane::shell
