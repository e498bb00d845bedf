/*
 * Runs a callable through run_on_stack_thread and checks, from values it captured by reference,
 * which thread, stack size and name it was given.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "platform/stack_thread.hpp"

using namespace torvane;

TEST(StackThread, RunsOnANamedThreadWithTheStackAskedForAndWaits) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  std::thread::id caller = std::this_thread::get_id(), ran_on;
  std::size_t stack = 0;
  char name[16] = {};
  Status st = platform::run_on_stack_thread("build-context-and-more", kStack, [&] {
    ran_on = std::this_thread::get_id();
    pthread_attr_t attr;
    // A failed ASSERT here leaves just the lambda; stack then stays 0, so the size check after the
    // call fails too.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(st) << st.error();
  EXPECT_NE(ran_on, std::thread::id());  // it ran, and had ended when the call returned
  EXPECT_NE(ran_on, caller);
  EXPECT_GE(stack, kStack);
  EXPECT_STREQ(name, "build-context-a");  // cut to the system's 15 bytes
}
