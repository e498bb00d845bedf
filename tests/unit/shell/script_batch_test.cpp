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
#include "shell/scripts/global_scripts.hpp"

using namespace torvane;
using namespace torvane::shell;

namespace {

constexpr std::string_view kDocument = "0123456789abcdef0123456789abcdef";

// Emitter e's piece i, as the event script a page listener would get.
std::string piece(int emitter, int i) {
  return bridge::event_script(kDocument, 7, "chat-stream-delta", json{{"emitter", emitter}, {"i", i}});
}

// Its message as the joined script carries it.
std::string_view literal(const std::string& script) { return bridge::routed_parts(script)->message_literal; }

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
      std::size_t at = script.find(literal(p));
      ASSERT_NE(at, std::string::npos) << "emitter " << e << " piece " << i << " is missing";
      EXPECT_EQ(script.find(literal(p), at + 1), std::string::npos) << "emitter " << e << " piece " << i << " is twice";
      EXPECT_TRUE(i == 0 || at > last) << "emitter " << e << " piece " << i << " is out of order";
      last = at;
    }
  }

  // The delivery took everything. Until it is evaluated, what comes waits
  // for the next one, which starts as soon as WebKit answers.
  EXPECT_FALSE(batch.push(piece(0, kPieces)));
  EXPECT_FALSE(batch.push(piece(1, kPieces)));
  EXPECT_TRUE(batch.delivered());
  EXPECT_EQ(batch.take().script, join_scripts({piece(0, kPieces), piece(1, kPieces)}));
  // Nothing came meanwhile: the next script schedules a delivery of its own
  // and goes out as it stands.
  EXPECT_FALSE(batch.delivered());
  EXPECT_TRUE(batch.push(piece(2, kPieces)));
  EXPECT_FALSE(batch.push(piece(3, kPieces)));
  EXPECT_EQ(batch.take().script, join_scripts({piece(2, kPieces), piece(3, kPieces)}));
  EXPECT_FALSE(batch.delivered());
  EXPECT_TRUE(batch.push(piece(4, kPieces)));
  EXPECT_EQ(batch.take().script, piece(4, kPieces));
}

// While one delivery is being evaluated, scripts from any thread schedule no
// second one: they all wait for it and go out together, in order.
TEST(ScriptBatch, ScriptsThatComeDuringAnEvaluationWaitForItAndGoOutTogether) {
  ScriptBatch batch;
  ASSERT_TRUE(batch.push(piece(0, 0)));
  EXPECT_EQ(batch.take().script, piece(0, 0));
  constexpr int kEmitters = 4;
  constexpr int kPieces = 200;
  std::atomic<int> deliveries_scheduled{0};
  std::vector<std::thread> emitters;
  for (int e = 1; e <= kEmitters; ++e)
    emitters.emplace_back([&, e] {
      for (int i = 0; i < kPieces; ++i)
        if (batch.push(piece(e, i))) ++deliveries_scheduled;
    });
  for (auto& t : emitters) t.join();
  EXPECT_EQ(deliveries_scheduled.load(), 0);
  ASSERT_TRUE(batch.delivered());
  std::string script = batch.take().script;
  for (int e = 1; e <= kEmitters; ++e) {
    std::size_t last = 0;
    for (int i = 0; i < kPieces; ++i) {
      std::size_t at = script.find(literal(piece(e, i)));
      ASSERT_NE(at, std::string::npos) << "emitter " << e << " piece " << i << " is missing";
      EXPECT_TRUE(i == 0 || at > last) << "emitter " << e << " piece " << i << " is out of order";
      last = at;
    }
  }
  EXPECT_FALSE(batch.delivered());
  EXPECT_EQ(batch.take().script, "");
}

namespace {

// Runs the scripts joined, the way a delivery does, in node: the real relay
// in a context of its own (the bridge's world; its document's identity is
// kShown) and the real internals object in another (the page's world), both
// on one document. The page has callback 1, which records each event's
// payload and throws for "throws", and a pending call 2 that records its
// answer. A plain script can record with note(). Returns what was recorded,
// as JSON, after everything has run.
constexpr std::string_view kShown = "01010101010101010101010101010101";

std::string run_in_page(const std::vector<std::string>& scripts) {
  auto literal = [](std::string_view text) { return to_compact(json(std::string(text))); };
  std::string harness =
      "const vm = require('node:vm');\n"
      "const seen = [];\n"
      "process.on('uncaughtException', (e) => { seen.push('uncaught ' + e.message); });\n"
      "const document = new EventTarget();\n"
      "const relay = vm.createContext({ window: { webkit: { messageHandlers: { torvane: { postMessage() {} } } } },\n"
      "  document, location: { href: 'torvane://localhost/' }, crypto: { getRandomValues: (a) => a.fill(1) },\n"
      "  CustomEvent, queueMicrotask, note: (x) => seen.push(x) });\n"
      "vm.runInContext(" + literal(bridge_relay_script()) + ", relay);\n"
      "const page = {};\n"
      "vm.runInNewContext(" + literal(global_api_scripts().front()) +
      ", { window: page, document, CustomEvent, btoa, JSON, queueMicrotask });\n"
      "const internals = page.__TORVANE_INTERNALS__;\n"
      "internals.transformCallback((m) => {\n"
      "  seen.push(m.payload); if (m.payload === 'throws') throw new Error('listener failed'); });\n"
      "internals.invoke('x').then((v) => seen.push('answer ' + v));\n"
      "vm.runInContext(" + literal(join_scripts(scripts)) + ", relay);\n"
      "setTimeout(() => console.log(JSON.stringify(seen)), 0);\n";
  return run_in_node(harness);
}

}  // namespace

// The joined script runs in a JavaScript engine with the real relay and page
// side: every answer and event meant for the document shown runs once, in
// order; those for another document reach nobody; one whose listener throws
// (or a plain script that throws) neither stops the rest nor goes unreported.
TEST(ScriptBatch, JoinedScriptsReachTheShownDocumentInOrder) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  auto event = [](std::string_view document, json payload) { return bridge::event_script(document, 1, "e", payload); };
  const std::string answer = bridge::answer_script(kShown, 2, true, "\"done\"");
  const struct {
    const char* name;
    std::vector<std::string> scripts;
    const char* seen;
  } cases[] = {
      {"one event", {event(kShown, 0)}, R"([0])"},
      {"events and an answer side by side",
       {event(kShown, 0), event(kShown, 1), answer, event(kShown, 2)},
       R"([0,1,2,"answer done"])"},
      {"answers and events for an earlier document are dropped",
       {event(kDocument, "gone"), event(kShown, 0), bridge::answer_script(kDocument, 2, true, "\"gone\""),
        event(kShown, 1), answer},
       R"([0,1,"answer done"])"},
      {"a listener that throws",
       {event(kShown, 0), event(kShown, "throws"), event(kShown, 1), answer},
       R"([0,"throws",1,"uncaught listener failed","answer done"])"},
      {"plain scripts between routed ones run in their place",
       {event(kShown, 0), "note('plain')", event(kShown, 1), event(kShown, 2), "throw new Error('script failed')",
        event(kShown, 3)},
       R"([0,"plain",1,2,3,"uncaught script failed"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_in_page(c.scripts), std::string(c.seen) + "\n") << c.name;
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
  EXPECT_FALSE(batch.delivered());
  EXPECT_TRUE(batch.push_message(kDocument, bridge::answer_message(9, false, "\"late\"")));
  ScriptDelivery next = batch.take();
  ASSERT_EQ(next.variables.size(), 1u);
  EXPECT_EQ(next.variables[0].name, delivery.variables[0].name);
  EXPECT_EQ(next.script, bridge::route_call(kDocument, next.variables[0].name));
}
