/*
 * Builds an application on a headless backend for each test and turns its asynchronous answers
 * into plain return values. The constructor sets up the backend, the daemon state, the command
 * handler and the window "main", in that order. call() then sends one command and blocks on a
 * promise that the responder fulfils, from whichever thread answers. The handler looks at `table_`
 * anew on each command, so a derived class or a test may fill or change the table after
 * construction, as long as it does so before the call.
 */
#pragma once
// A headless application whose command handler is the dispatcher with the
// test's own command table, and calls made as the embedded page would make
// them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/dispatch/dispatch.hpp"
#include "support/headless_app.hpp"

namespace torvane::app::testing {

inline constexpr const char* kLocalPage = "torvane://localhost/index.html";

struct Outcome {
  bool answered = false;
  bool ok = false;
  std::string json_text;
  std::thread::id thread;            // where the answer was sent from
  bool answered_at_return = false;   // before the shell's handler returned
  // Parses on each use and throws on text that is not JSON. That includes the default Outcome
  // returned after a timeout.
  json value() const { return json::parse(json_text); }
};

class DispatchFixture : public ::testing::Test {
 protected:
  explicit DispatchFixture(std::unique_ptr<Runtime> runtime = nullptr) {
    static const shell::EmbeddedAssetTable empty{};
    auto backend = std::make_unique<shell::headless::HeadlessBackend>();
    // Taken before the move below, because the unique pointer is empty afterwards and attach()
    // still needs the backend.
    backend_ = backend.get();
    app_ = std::make_unique<shell::App>(std::move(backend), config::build_context(empty), std::move(runtime));
    backend_->attach(app_.get());
    app_->manage(std::make_shared<daemon::DaemonState>());
    app_->set_command_handler(
        [this](shell::App& app, shell::Invoke& call) { return dispatch_invoke(app, call, table_); });
    config::WindowSettings main;
    main.label = "main";
    EXPECT_TRUE(app_->create_window(main));
  }

  Outcome call(const std::string& command, shell::InvokeArgs args = {}, const std::string& webview = "main",
               const std::string& origin = kLocalPage) {
    // Shared with the responder, so an answer that comes after the timeout still finds a live
    // promise.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto answer = promise->get_future();
    shell::Invoke inv;
    inv.command = command;
    inv.args = std::move(args);
    inv.webview_label = webview;
    inv.window_label = "main";
    inv.origin_url = origin;
    inv.responder = std::make_shared<shell::Responder>([promise](bool ok, std::string text) {
      promise->set_value(Outcome{true, ok, std::move(text), std::this_thread::get_id(), false});
    });
    // Kept because the invoke is moved away on the next line.
    auto responder = inv.responder;
    app_->handle_invoke(std::move(inv));
    // Read before waiting, or it would be true for every answered command. A quick task can also
    // have answered by now, so true does not prove that the command ran on the calling thread.
    bool at_return = responder->answered();
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << command << " was not answered";
      return {};
    }
    Outcome out = answer.get();
    out.answered_at_return = at_return;
    return out;
  }

  Outcome call(const std::string& command, const char* args_json, const std::string& webview = "main") {
    return call(command, shell::InvokeArgs{json::parse(args_json)}, webview);
  }

  // Puts the row in place of the table's row of the same name.
  void use(Command row) {
    for (auto& r : table_)
      if (r.name == row.name) {
        r = std::move(row);
        return;
      }
    ADD_FAILURE() << row.name << " is not in the table";
  }

  shell::headless::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<shell::App> app_;
  CommandTable table_;
};

}  // namespace torvane::app::testing
