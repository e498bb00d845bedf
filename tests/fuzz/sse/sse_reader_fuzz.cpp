// Fuzz target of the chat stream reader. The first two bytes of the input
// choose how the rest is cut into chunks. The models:
// - a plain reader that drops every examined line from the front of its
//   buffer at once, as the stream's rules are written, gives the same pieces
//   for the same chunks;
// - cut only before ASCII bytes (so that no character changes by the cut) and
//   followed by enough empty chunks to pass every "[DONE]", any cutting gives
//   the pieces of the whole text fed at once;
// - the reader moves no more bytes than it was given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"
#include "chat/sse_reader.hpp"

namespace {

using namespace torvane;
using chat::SseReader;
using chat::StreamPiece;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

struct Outcome {
  std::vector<std::string> pieces;  // "R:" reasoning, "A:" answer
  bool truncated = false;
  bool operator==(const Outcome&) const = default;
};

std::string tagged(const StreamPiece& piece) {
  return (piece.kind == StreamPiece::Kind::Reasoning ? "R:" : "A:") + piece.text;
}

class PlainReader {
 public:
  void feed(std::string_view chunk) {
    buffer_ += text::utf8_lossy(chunk);
    for (std::size_t newline; (newline = buffer_.find('\n')) != std::string::npos;) {
      std::string line(text::trim(std::string_view(buffer_).substr(0, newline)));
      buffer_.erase(0, newline + 1);
      std::string_view payload = line;
      if (!payload.starts_with("data:")) continue;
      while (payload.starts_with("data:")) payload.remove_prefix(5);
      payload = text::trim(payload);
      if (payload == "[DONE]") break;
      take(parse_json_limited(payload, nullptr, false));
    }
  }
  const Outcome& outcome() const { return out_; }

 private:
  static const json* member(const json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
  }
  void piece(const json* delta, const char* key, const char* tag) {
    const json* text = delta ? member(*delta, key) : nullptr;
    if (text && text->is_string() && !text->get_ref<const std::string&>().empty())
      out_.pieces.push_back(tag + text->get<std::string>());
  }
  void take(const json& event) {
    const json* choices = member(event, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return;
    const json& choice = choices->front();
    const json* finish = member(choice, "finish_reason");
    if (finish && *finish == "length") out_.truncated = true;
    const json* delta = member(choice, "delta");
    piece(delta, "reasoning_content", "R:");
    piece(delta, "content", "A:");
  }

  std::string buffer_;
  Outcome out_;
};

// Cuts text into chunks of 0 to 31 bytes; with ascii_cuts, moves each cut
// forward to the next ASCII byte.
std::vector<std::string_view> cut(std::string_view text, unsigned seed, bool ascii_cuts) {
  std::minstd_rand rng(seed + 1);
  std::vector<std::string_view> chunks;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + rng() % 32);
    while (ascii_cuts && end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
    chunks.push_back(text.substr(at, end - at));
    at = end;
  }
  return chunks;
}

Outcome read_real(const std::vector<std::string_view>& chunks, std::size_t drains, std::size_t fed_bytes) {
  Outcome out;
  SseReader reader([&](const StreamPiece& p) { out.pieces.push_back(tagged(p)); });
  for (auto chunk : chunks) check(reader.feed(chunk), "a short stream is refused");
  for (std::size_t i = 0; i < drains; ++i) check(reader.feed(""), "an empty chunk is refused");
  out.truncated = reader.truncated();
  std::string answer, reasoning;
  for (const auto& p : out.pieces) (p[0] == 'A' ? answer : reasoning) += p.substr(2);
  check(answer == reader.answer() && reasoning == reader.reasoning(), "joined pieces differ from the texts");
  // A replacement character is three bytes for each byte it replaces.
  check(reader.moved_bytes() <= 3 * fed_bytes, "the reader moved more bytes than it was given");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned seed = data[0] | (data[1] << 8);
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  const auto chunks = cut(text, seed, false);
  PlainReader plain;
  for (auto chunk : chunks) plain.feed(chunk);
  check(read_real(chunks, 0, text.size()) == plain.outcome(), "reader differs from the plain reader");

  // Each empty chunk passes at least one "[DONE]".
  const std::size_t drains = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const Outcome whole = read_real({text}, drains, text.size());
  check(read_real(cut(text, seed, true), drains, text.size()) == whole, "cutting changed the pieces");
  return 0;
}
