#include <gtest/gtest.h>

#include "chat/sse_reader.hpp"

using namespace torvane;
using namespace torvane::chat;

namespace {

struct Collected {
  std::vector<std::string> pieces;  // "R:" reasoning, "A:" answer
  std::string answer, reasoning;
  bool truncated = false;
};

Collected read_chunks(const std::vector<std::string>& chunks) {
  Collected out;
  SseReader reader([&](const StreamPiece& p) {
    out.pieces.push_back((p.kind == StreamPiece::Kind::Reasoning ? "R:" : "A:") + p.text);
  });
  for (const auto& c : chunks) reader.feed(c);
  out.answer = reader.answer();
  out.reasoning = reader.reasoning();
  out.truncated = reader.truncated();
  return out;
}

std::string answer_line(const std::string& content) {
  return R"({"choices":[{"delta":{"content":")" + content + R"("}}]})";
}

}  // namespace

TEST(SseReader, LineRules) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> pieces;
  } cases[] = {
      {"plain data lines", {"data: " + answer_line("a") + "\n\ndata: " + answer_line("b") + "\n"}, {"A:a", "A:b"}},
      {"repeated prefix without blank", {"data:data:" + answer_line("x") + "\n"}, {"A:x"}},
      {"prefix after a blank is payload", {"data: data:" + answer_line("x") + "\n"}, {}},
      {"carriage return line feed", {"data: " + answer_line("a") + "\r\n\r\n"}, {"A:a"}},
      {"last line without line feed", {"data: " + answer_line("a") + "\ndata: " + answer_line("b")}, {"A:a"}},
      {"line split across chunks", {"da", "ta: {\"choices\":[{\"delta\":{\"con", "tent\":\"ok\"}}]}", "\n"}, {"A:ok"}},
      {"non-data lines and bad JSON", {"event: x\n: comment\nid: 3\nretry: 10\ndata: {oops\ndata: []\n"}, {}},
      {"empty or missing choices", {"data: {\"choices\":[]}\ndata: {\"choices\":{}}\ndata: {}\n"}, {}},
      {"only the first choice counts",
       {R"(data: {"choices":[{"delta":{"content":"1"}},{"delta":{"content":"2"}}]})" "\n"},
       {"A:1"}},
      {"reasoning before answer within a line",
       {R"(data: {"choices":[{"delta":{"content":"c","reasoning_content":"r"}}]})" "\n"},
       {"R:r", "A:c"}},
      {"empty and non-string pieces",
       {R"(data: {"choices":[{"delta":{"content":"","reasoning_content":7}}]})" "\n"
        R"(data: {"choices":[{"delta":null}]})" "\n"},
       {}},
      {"leading white space before the prefix", {"  \tdata: " + answer_line("w") + "  \n"}, {"A:w"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_chunks(c.chunks).pieces, c.pieces) << c.name;
}

TEST(SseReader, DoneLeavesTheRestForTheNextChunk) {
  std::string first = "data: " + answer_line("a") + "\ndata: [DONE]\ndata: " + answer_line("late") + "\n";
  auto only_first = read_chunks({first});
  EXPECT_EQ(only_first.pieces, std::vector<std::string>{"A:a"});

  // A further chunk (even an empty one) lets the buffered lines be examined.
  auto with_more = read_chunks({first, ""});
  EXPECT_EQ(with_more.pieces, (std::vector<std::string>{"A:a", "A:late"}));
  EXPECT_EQ(with_more.answer, "alate");
}

TEST(SseReader, ChunksBecomeTextOneByOne) {
  // "é" (C3 A9) split between two chunks: each half becomes U+FFFD.
  auto split = read_chunks({"data: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3", "\xA9\"}}]}\n"});
  EXPECT_EQ(split.answer, "caf\xEF\xBF\xBD\xEF\xBF\xBD");
  auto whole = read_chunks({"data: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3\xA9\"}}]}\n"});
  EXPECT_EQ(whole.answer, "caf\xC3\xA9");
}

TEST(SseReader, LengthFinishSetsTruncatedForGood) {
  auto r = read_chunks({R"(data: {"choices":[{"delta":{"content":"a"},"finish_reason":"length"}]})" "\n",
                        R"(data: {"choices":[{"delta":{"content":"b"},"finish_reason":"stop"}]})" "\n"});
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.answer, "ab");
  EXPECT_FALSE(read_chunks({R"(data: {"choices":[{"finish_reason":"stop"}]})" "\n"}).truncated);
}

TEST(SseReader, OneLineIsCappedAtSixteenMebibytes) {
  const std::size_t cap = SseReader::kMaxLineBytes;
  // A data line of exactly the cap, fed in small chunks, is read.
  std::string prefix = "data: {\"choices\":[{\"delta\":{\"content\":\"", suffix = "\"}}]}";
  std::string line = prefix + std::string(cap - prefix.size() - suffix.size(), 'x') + suffix;
  ASSERT_EQ(line.size(), cap);
  int pieces = 0;
  SseReader reader([&](const StreamPiece& p) { pieces += p.text.size() == cap - prefix.size() - suffix.size(); });
  for (std::size_t at = 0; at < line.size(); at += 65536) EXPECT_TRUE(reader.feed(line.substr(at, 65536)));
  EXPECT_TRUE(reader.feed("\n" + prefix + "y" + suffix + "\n"));
  EXPECT_EQ(pieces, 1);
  EXPECT_EQ(reader.answer().size(), cap - prefix.size() - suffix.size() + 1);

  // One byte more, complete or still open, ends the stream with a read error.
  for (bool complete : {false, true}) {
    SseReader longer([](const StreamPiece&) { ADD_FAILURE() << "no piece of an over-long line"; });
    std::string text = "data: " + std::string(cap - 5, 'x') + (complete ? "\n" : "");
    EXPECT_FALSE(longer.feed(text)) << complete;
    EXPECT_FALSE(longer.error().empty());
    EXPECT_FALSE(longer.feed("\n"));
  }
}

TEST(SseReader, LinesAfterDoneWaitForTheNextChunk) {
  auto out = read_chunks({"data: " + answer_line("a") + "\ndata: [DONE]\ndata: " + answer_line("b") + "\n",
                          "data: " + answer_line("c") + "\n"});
  EXPECT_EQ(out.pieces, (std::vector<std::string>{"A:a", "A:b", "A:c"}));
}

TEST(SseReader, RepeatedDoneChunksCostLinearTimeAndBoundedMemory) {
  // Each chunk holds two "[DONE]" lines: a feed examines up to the first, so
  // one line more is kept after every chunk. The kept text used to be moved
  // to the buffer's front on every feed: quadratic in the stream's length.
  const std::string done = "data: [DONE]\n";
  const std::string chunk = done + done;
  constexpr std::size_t kChunks = 200000;
  SseReader reader([](const StreamPiece&) { ADD_FAILURE() << "no piece in a stream of [DONE] lines"; });
  std::size_t fed = 0;
  for (std::size_t i = 0; i < kChunks; ++i) {
    ASSERT_TRUE(reader.feed(chunk)) << reader.error();
    fed += chunk.size();
    const std::size_t kept = (i + 1) * done.size();
    ASSERT_LE(reader.held_bytes(), 2 * kept + chunk.size()) << "after chunk " << i;
  }
  EXPECT_LE(reader.moved_bytes(), fed);

  // The kept lines are still read, one "[DONE]" per further chunk.
  std::vector<std::string> pieces;
  SseReader late([&](const StreamPiece& p) { pieces.push_back(p.text); });
  ASSERT_TRUE(late.feed(done + done + done + "data: " + answer_line("x") + "\n"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(pieces.empty());
    ASSERT_TRUE(late.feed(""));
  }
  EXPECT_EQ(pieces, std::vector<std::string>{"x"});
}

TEST(SseReader, EverythingKeptAfterDoneCountsTowardsTheCap) {
  const std::size_t cap = SseReader::kMaxLineBytes;
  const std::string done = "data: [DONE]\n";
  // After the first "[DONE]": further "[DONE]" lines and an open line, cap bytes in all, then one byte more.
  std::string kept;
  while (kept.size() + done.size() <= cap) kept += done;
  kept += std::string(cap - kept.size(), 'x');
  ASSERT_EQ(kept.size(), cap);

  SseReader at_cap([](const StreamPiece&) {});
  EXPECT_TRUE(at_cap.feed(done + kept));
  EXPECT_TRUE(at_cap.error().empty());

  SseReader over([](const StreamPiece&) {});
  EXPECT_FALSE(over.feed(done + kept + "x"));
  EXPECT_EQ(over.error(), "more than 16777216 bytes of the stream wait after \"[DONE]\"");
  EXPECT_EQ(over.held_bytes(), 0u);
  EXPECT_FALSE(over.feed(""));

  // Kept text that grows chunk by chunk meets the same cap.
  SseReader growing([](const StreamPiece&) {});
  std::string many;
  for (int i = 0; i < 4096; ++i) many += done;
  std::size_t feeds = 0;
  while (growing.feed(many)) ++feeds;
  EXPECT_EQ(feeds, cap / (many.size() - done.size()));
  EXPECT_FALSE(growing.error().empty());
}
