/*
 * Gathers scripts and messages into one queue and lets a single delivery at a time carry all of
 * it. A push that returns true obliges its caller to start a delivery; false means that one is
 * under way and will pick the entry up. The deliverer calls take, evaluates the result, then calls
 * delivered, and takes again for as long as that returns true. One mutex guards the queue, the
 * variables and the flag.
 */
#include "shell/script_batch.hpp"

#include "shell/bridge.hpp"

namespace torvane::shell {

bool ScriptBatch::push(std::string script) {
  std::lock_guard lock(m_);
  pending_.push_back(std::move(script));
  if (delivering_) return false;
  delivering_ = true;
  return true;
}

// The queue gets only a short call that names a variable; the text travels beside it. Two messages
// since the last take are m0 and m1.
bool ScriptBatch::push_message(std::string_view document, std::string message) {
  std::lock_guard lock(m_);
  // Names are unique within one delivery, which takes the whole queue.
  std::string name = "m" + std::to_string(variables_.size());
  pending_.push_back(bridge::route_call(document, name));
  variables_.push_back({std::move(name), std::move(message)});
  if (delivering_) return false;
  delivering_ = true;
  return true;
}

ScriptDelivery ScriptBatch::take() {
  std::vector<std::string> taken;
  ScriptDelivery delivery;
  {
    // Both lists leave under one lock, so no call is parted from its variable. Joining happens
    // after it is released.
    std::lock_guard lock(m_);
    taken.swap(pending_);
    delivery.variables.swap(variables_);
  }
  delivery.script = join_scripts(std::move(taken));
  return delivery;
}

bool ScriptBatch::delivered() {
  std::lock_guard lock(m_);
  // Checked and set under one lock: otherwise a push in between could be left with nobody to
  // deliver it.
  delivering_ = !pending_.empty();
  return delivering_;
}

std::string join_scripts(std::vector<std::string> scripts) {
  if (scripts.size() == 1) return std::move(scripts.front());
  constexpr std::string_view kOpen = "try{";
  // One script that throws does not stop the next, and its error still surfaces from a microtask.
  // The leading newline ends a trailing line comment.
  constexpr std::string_view kClose = "\n}catch(e){queueMicrotask(()=>{throw e})}\n";
  std::size_t size = 0;
  for (const auto& s : scripts) size += kOpen.size() + s.size() + kClose.size();
  std::string joined;
  joined.reserve(size);
  auto add = [&](std::string_view script) {
    joined += kOpen;
    joined += script;
    joined += kClose;
  };
  // Answers and events one after the other go to the relay as one list.
  std::vector<bridge::RoutedParts> run;
  std::size_t run_start = 0;
  // Must run before each other script is added and once after the loop, or the order changes or
  // the last run is lost.
  auto end_run = [&] {
    if (run.size() == 1) add(scripts[run_start]);
    if (run.size() > 1) add(bridge::route_each_script(run));
    run.clear();
  };
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (auto parts = bridge::routed_parts(scripts[i])) {
      if (run.empty()) run_start = i;
      run.push_back(*parts);
    } else {
      end_run();
      add(scripts[i]);
    }
  }
  end_run();
  return joined;
}

}  // namespace torvane::shell
