#include "shell/script_batch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "shell/bridge.hpp"

using namespace torvane;
using namespace torvane::shell;

namespace {

constexpr std::string_view kDocument = "0123456789abcdef0123456789abcdef";

// Emitter e's piece i, as the event script a page listener would get.
std::string piece(int emitter, int i) {
  return bridge::event_script(kDocument, 7, "chat-stream-delta", json{{"emitter", emitter}, {"i", i}});
}

}  // namespace

TEST(ScriptBatch, EventsFromSeveralThreadsBeforeTheDeliveryGoOutOnceInOrderInOneScript) {
  constexpr int kEmitters = 6;
  constexpr int kPieces = 500;
  ScriptBatch batch;
  std::atomic<int> deliveries_scheduled{0};
  std::vector<std::thread> emitters;
  for (int e = 0; e < kEmitters; ++e)
    emitters.emplace_back([&, e] {
      for (int i = 0; i < kPieces; ++i)
        if (batch.push(piece(e, i))) ++deliveries_scheduled;
    });
  for (auto& t : emitters) t.join();

  EXPECT_EQ(deliveries_scheduled.load(), 1);
  std::string script = batch.take();
  for (int e = 0; e < kEmitters; ++e) {
    std::size_t last = 0;
    for (int i = 0; i < kPieces; ++i) {
      std::string p = piece(e, i);
      std::size_t at = script.find(p);
      ASSERT_NE(at, std::string::npos) << "emitter " << e << " piece " << i << " is missing";
      EXPECT_EQ(script.find(p, at + 1), std::string::npos) << "emitter " << e << " piece " << i << " is twice";
      EXPECT_TRUE(i == 0 || at > last) << "emitter " << e << " piece " << i << " is out of order";
      last = at;
    }
  }

  // The delivery took everything: the next script schedules a delivery of its
  // own and goes out as it stands.
  EXPECT_TRUE(batch.push(piece(0, kPieces)));
  EXPECT_FALSE(batch.push(piece(1, kPieces)));
  EXPECT_EQ(batch.take(), join_scripts({piece(0, kPieces), piece(1, kPieces)}));
  EXPECT_TRUE(batch.push(piece(2, kPieces)));
  EXPECT_EQ(batch.take(), piece(2, kPieces));
}

// The joined script runs in a JavaScript engine: every piece runs once, in
// order, and one whose listener throws neither stops the rest nor goes
// unreported.
TEST(ScriptBatch, AThrowingListenerDoesNotStopTheScriptsAfterIt) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  std::vector<std::string> scripts;
  for (int i = 0; i < 5; ++i) scripts.push_back(bridge::event_script(kDocument, 1, "e", json(i)));
  scripts.push_back(bridge::answer_script(kDocument, 3, true, "\"done\""));
  std::string page =
      "const seen = [];\n"
      "process.on('uncaughtException', (e) => { seen.push('uncaught ' + e.message); });\n"
      "globalThis.window = { __TORVANE_ROUTE__(doc, text) {\n"
      "  const m = JSON.parse(text);\n"
      "  if (!('handler' in m)) { seen.push(m.callback + ' ' + m.ok + ' ' + m.value); return; }\n"
      "  seen.push(m.message.payload); if (m.message.payload === 2) throw new Error('listener failed'); } };\n" +
      join_scripts(scripts) + "\nsetTimeout(() => console.log(JSON.stringify(seen)), 0);\n";
  auto dir = std::filesystem::temp_directory_path() / ("script_batch_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "page.js") << page;
  std::string out;
  if (FILE* p = ::popen(("node " + (dir / "page.js").string()).c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(out, "[0,1,2,3,4,\"3 true done\",\"uncaught listener failed\"]\n") << page;
}
