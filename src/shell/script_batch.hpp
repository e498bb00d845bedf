#pragma once
// Scripts bound for one web view. At most one delivery is on its way at a
// time: scripts that come while one is queued or still being evaluated wait
// and go out together in the next one, so a burst of events (or answers)
// costs a few large evaluations instead of one small one each, and the web
// process never has a backlog of evaluations in front of the newest script.
// Callable from any thread.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::shell {

// What one delivery evaluates: a script, and the texts it reads from the
// variables named here. A message that travels as such a variable is handed
// to the web process as a string, never read as script there.
struct ScriptDelivery {
  struct Variable {
    std::string name;
    std::string text;
  };
  std::string script;
  std::vector<Variable> variables;
};

class ScriptBatch {
 public:
  // Queues a script. True when no delivery was queued or on its way: the
  // caller then schedules one, which takes everything queued by the time it
  // runs.
  bool push(std::string script);
  // Queues a message for the bridge's relay, meant for the document
  // `document`; it keeps its place among the scripts. Returns as push does.
  bool push_message(std::string_view document, std::string message);
  // Everything queued, in the order it was pushed, as one script with the
  // messages beside it; empties the queue. The delivery counts as on its way
  // until delivered() is called.
  ScriptDelivery take();
  // The delivery taken last has been evaluated (or dropped). True when
  // scripts were queued meanwhile: the caller then takes and delivers them
  // at once.
  bool delivered();

 private:
  std::mutex m_;
  std::vector<std::string> pending_;
  bool delivering_ = false;
  std::vector<ScriptDelivery::Variable> variables_;
};

// Joins scripts into one that runs each in turn. One that throws does not
// stop the ones after it; its error is thrown again on its own, so the page
// still reports it as uncaught.
std::string join_scripts(std::vector<std::string> scripts);

}  // namespace torvane::shell
