// What a body's outcome becomes on the wire, and a task row's waiting body.
#include <gtest/gtest.h>

#include "app/dispatch/command.hpp"

namespace torvane::app {
namespace {

// Sends one reply through `answer` and returns what reached the responder, as the ok flag and the
// text. The callback writes into a local by reference, so `answer` has to call it before
// returning.
std::pair<bool, std::string> wire(const Reply& reply) {
  std::pair<bool, std::string> sent;
  shell::Responder responder([&](bool ok, std::string text) { sent = {ok, std::move(text)}; });
  answer(responder, reply);
  return sent;
}

TEST(Reply, ValuesErrorsAndNothing) {
  EXPECT_EQ(wire(Status{}), std::make_pair(true, std::string("null")));
  EXPECT_EQ(wire(Status(err("e"))), std::make_pair(false, std::string(R"("e")")));
  EXPECT_EQ(wire(Result<json>(json::array({1, "x"}))), std::make_pair(true, std::string(R"([1,"x"])")));
  EXPECT_EQ(wire(Result<json>(err("bad \"q\"\n"))), std::make_pair(false, std::string(R"("bad \"q\"\n")")));
  // Answers that must keep their key order are built as ordered_json; a plain json object would be
  // written sorted, with is_managed_sidecar first.
  ordered_json rec = ordered_json::object();
  rec["running"] = true;
  rec["url"] = "u";
  rec["is_managed_sidecar"] = false;
  EXPECT_EQ(wire(Result<ordered_json>(rec)).second, R"({"running":true,"url":"u","is_managed_sidecar":false})");
  EXPECT_EQ(wire(json("")).second, R"("")");
  // A reply already written as JSON text goes out as it is.
  EXPECT_EQ(wire(Result<JsonText>(JsonText{R"([{"b":1,"a":2}])"})), std::make_pair(true, std::string(R"([{"b":1,"a":2}])")));
  // An error is still written as a JSON string, here with its quotes, even where the value type is
  // passed through as raw text.
  EXPECT_EQ(wire(Result<JsonText>(err("e"))), std::make_pair(false, std::string(R"("e")")));
}

TEST(TaskRow, PassesTheOutcomeOfAWaitingBodyToDone) {
  Command row = task(
      "m",
      [](std::string method, std::optional<json> params) -> Result<json> {
        if (!params) return err("no params for " + method);
        return *params;
      },
      StringArg{"method"}, OptValueArg{"params"});
  std::vector<std::pair<bool, std::string>> got;
  // Reads the value only when the reply is ok, and the error text otherwise.
  Done done = [&](Reply r) { got.emplace_back(r.ok(), r.ok() ? to_compact(r.value()) : r.error()); };
  // The values are listed by hand in the order of the row's parameters. Each run adds one entry to
  // `got`, so a body that answered twice would break the size check below.
  row.body(ParamValues{std::string("m"), std::optional<json>()}, done);
  row.body(ParamValues{std::string("m"), std::optional<json>(json{{"a", 1}})}, done);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(false, std::string("no params for m")));
  EXPECT_EQ(got[1], std::make_pair(true, std::string(R"({"a":1})")));
}

}  // namespace
}  // namespace torvane::app
