#include "platform/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace torvane::platform {

namespace {
void* run_function(void* fn) {
  (*static_cast<std::function<void()>*>(fn))();
  return nullptr;
}
}  // namespace

Status run_on_stack_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_function, &fn);
  pthread_attr_destroy(&attr);
  if (rc != 0) return err(std::strerror(rc));
  // Thread names are limited to 15 bytes.
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace torvane::platform
