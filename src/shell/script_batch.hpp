#pragma once
// Scripts bound for one web view. At most one delivery is on its way at a
// time: scripts that come while one is queued or still being evaluated wait
// and go out together in the next one, so a burst of events (or answers)
// costs a few large evaluations instead of one small one each, and the web
// process never has a backlog of evaluations in front of the newest script.
// Callable from any thread.
#include <mutex>
#include <string>
#include <vector>

namespace torvane::shell {

class ScriptBatch {
 public:
  // Queues a script. True when no delivery was queued or on its way: the
  // caller then schedules one, which takes everything queued by the time it
  // runs.
  bool push(std::string script);
  // Everything queued, in the order it was pushed, as one script; empties the
  // queue. The delivery counts as on its way until delivered() is called.
  std::string take();
  // The delivery taken last has been evaluated (or dropped). True when
  // scripts were queued meanwhile: the caller then takes and delivers them
  // at once.
  bool delivered();

 private:
  std::mutex m_;
  std::vector<std::string> pending_;
  bool delivering_ = false;
};

// Joins scripts into one that runs each in turn. One that throws does not
// stop the ones after it; its error is thrown again on its own, so the page
// still reports it as uncaught.
std::string join_scripts(const std::vector<std::string>& scripts);

}  // namespace torvane::shell
