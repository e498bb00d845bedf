#include "platform/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace torvane::platform {

namespace {

struct Start {
  std::string name;
  std::function<void()>* fn;
};

// The thread names itself before it runs anything, so that everything it
// runs (and every look at it from outside) sees the name.
void* run_function(void* start) {
  auto* s = static_cast<Start*>(start);
  pthread_setname_np(pthread_self(), s->name.c_str());
  (*s->fn)();
  return nullptr;
}

}  // namespace

Status run_on_stack_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  // Thread names are limited to 15 bytes.
  Start start{name.substr(0, 15), &fn};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_function, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return err(std::strerror(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace torvane::platform
