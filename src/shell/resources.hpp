#pragma once
// Native objects that a page holds by number (`rid`): the page keeps the
// number, the shell keeps the object until the page closes it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace torvane::shell {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint64_t add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(m_);
    auto rid = next_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
  }

  // The resource under rid when it is of type T, else null.
  template <class T>
  std::shared_ptr<T> get(std::uint64_t rid) {
    std::lock_guard lock(m_);
    auto it = resources_.find(rid);
    return it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

  // Forgets the resource; work still holding it keeps it alive until done.
  bool close(std::uint64_t rid) {
    std::lock_guard lock(m_);
    return resources_.erase(rid) > 0;
  }

 private:
  std::mutex m_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Resource>> resources_;
};

}  // namespace torvane::shell
