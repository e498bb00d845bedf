#pragma once
// Scripts bound for one web view, gathered while a delivery is already on its
// way: a burst of events (or answers) costs one main-loop hop and one script
// evaluation instead of one each. Callable from any thread.
#include <mutex>
#include <string>
#include <vector>

namespace torvane::shell {

class ScriptBatch {
 public:
  // Queues a script. True when the queue was empty: the caller then schedules
  // one delivery, which takes everything queued by the time it runs.
  bool push(std::string script);
  // Everything queued, in the order it was pushed, as one script; empties the
  // queue.
  std::string take();

 private:
  std::mutex m_;
  std::vector<std::string> pending_;
};

// Joins scripts into one that runs each in turn. One that throws does not
// stop the ones after it; its error is thrown again on its own, so the page
// still reports it as uncaught.
std::string join_scripts(const std::vector<std::string>& scripts);

}  // namespace torvane::shell
