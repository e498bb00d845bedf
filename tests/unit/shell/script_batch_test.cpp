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

// What node prints running `page`.
std::string run_in_node(const std::string& page) {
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
  return out;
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
  std::string script = batch.take().script;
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
  EXPECT_EQ(batch.take().script, join_scripts({piece(0, kPieces), piece(1, kPieces)}));
  EXPECT_TRUE(batch.push(piece(2, kPieces)));
  EXPECT_EQ(batch.take().script, piece(2, kPieces));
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
  std::string out = run_in_node(page);
  EXPECT_EQ(out, "[0,1,2,3,4,\"3 true done\",\"uncaught listener failed\"]\n") << page;
}

// Messages travel beside the script as the values of its variables, the way
// the web view calls a function with arguments. Run so in a JavaScript engine,
// each reaches the relay once, with its document, in its place among the
// scripts, and with exactly its text, whatever characters it holds.
TEST(ScriptBatch, MessagesBesideTheScriptReachTheRelayInOrderWithTheirExactText) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  constexpr std::string_view kOther = "fedcba9876543210fedcba9876543210";
  const std::vector<std::string> texts = {
      "\"plain\"",
      "\"line\u2028and paragraph\u2029separators\"",
      "\"</script><script>alert(1)</script>\"",
      "\"quotes \\\" and backslashes \\\\ \\\\u0041\"",
      "\"non-BMP \U0001F600 and \u00e9\"",
      "{\"a\":[1,2,{\"b\":null}],\"c\":\"${x}`\"}",
  };
  ScriptBatch batch;
  EXPECT_TRUE(batch.push(bridge::event_script(kDocument, 1, "e", json("first"))));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_FALSE(batch.push_message(i % 2 ? kOther : kDocument, bridge::answer_message(i, true, texts[i])));
    EXPECT_FALSE(batch.push(bridge::event_script(kDocument, 1, "e", json(static_cast<int>(i)))));
  }
  ScriptDelivery delivery = batch.take();
  ASSERT_EQ(delivery.variables.size(), texts.size());

  json names = json::array();
  json values = json::array();
  for (const auto& variable : delivery.variables) {
    names.push_back(variable.name);
    values.push_back(variable.text);
  }
  // As the web view does it: an async function of the variables, whose body
  // is the script, called with the texts.
  std::string page =
      "const seen = [];\n"
      "globalThis.window = { __TORVANE_ROUTE__(doc, text) { seen.push([doc, text]); } };\n"
      "const AsyncFunction = (async () => {}).constructor;\n"
      "const run = new AsyncFunction(...JSON.parse(" + to_compact(json(to_compact(names))) + "), " +
      to_compact(json(delivery.script)) + ");\n"
      "run(...JSON.parse(" + to_compact(json(to_compact(values))) + "))\n"
      "  .then(() => console.log(JSON.stringify(seen)));\n";
  json expected = json::array();
  expected.push_back({std::string(kDocument), "{\"handler\":1,\"message\":{\"event\":\"e\",\"payload\":\"first\"}}"});
  for (std::size_t i = 0; i < texts.size(); ++i) {
    expected.push_back({std::string(i % 2 ? kOther : kDocument), bridge::answer_message(i, true, texts[i])});
    expected.push_back({std::string(kDocument), "{\"handler\":1,\"message\":{\"event\":\"e\",\"payload\":" +
                                                    std::to_string(i) + "}}"});
  }
  EXPECT_EQ(json::parse(run_in_node(page)), expected) << page;

  // The next delivery names its own variables from the start.
  EXPECT_TRUE(batch.push_message(kDocument, bridge::answer_message(9, false, "\"late\"")));
  ScriptDelivery next = batch.take();
  ASSERT_EQ(next.variables.size(), 1u);
  EXPECT_EQ(next.variables[0].name, delivery.variables[0].name);
  EXPECT_EQ(next.script, bridge::route_call(kDocument, next.variables[0].name));
}
