#include "shell/script_batch.hpp"

namespace torvane::shell {

bool ScriptBatch::push(std::string script) {
  std::lock_guard lock(m_);
  pending_.push_back(std::move(script));
  return pending_.size() == 1;
}

std::string ScriptBatch::take() {
  std::vector<std::string> taken;
  {
    std::lock_guard lock(m_);
    taken.swap(pending_);
  }
  return join_scripts(taken);
}

std::string join_scripts(const std::vector<std::string>& scripts) {
  if (scripts.size() == 1) return scripts.front();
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
