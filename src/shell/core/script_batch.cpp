#include "shell/script_batch.hpp"

#include "shell/bridge.hpp"

namespace torvane::shell {

bool ScriptBatch::push(std::string script) {
  std::lock_guard lock(m_);
  pending_.push_back(std::move(script));
  return pending_.size() == 1;
}

bool ScriptBatch::push_message(std::string_view document, std::string message) {
  std::lock_guard lock(m_);
  // Names are unique within one delivery, which takes the whole queue.
  std::string name = "m" + std::to_string(variables_.size());
  pending_.push_back(bridge::route_call(document, name));
  variables_.push_back({std::move(name), std::move(message)});
  return pending_.size() == 1;
}

ScriptDelivery ScriptBatch::take() {
  std::vector<std::string> taken;
  ScriptDelivery delivery;
  {
    std::lock_guard lock(m_);
    taken.swap(pending_);
    delivery.variables.swap(variables_);
  }
  delivery.script = join_scripts(std::move(taken));
  return delivery;
}

std::string join_scripts(std::vector<std::string> scripts) {
  if (scripts.size() == 1) return std::move(scripts.front());
  constexpr std::string_view kOpen = "try{";
  constexpr std::string_view kClose = "\n}catch(e){queueMicrotask(()=>{throw e})}\n";
  std::size_t size = 0;
  for (const auto& s : scripts) size += kOpen.size() + s.size() + kClose.size();
  std::string joined;
  joined.reserve(size);
  for (const auto& s : scripts) {
    joined += kOpen;
    joined += s;
    joined += kClose;
  }
  return joined;
}

}  // namespace torvane::shell
