#pragma once
// The asynchronous run time the whole application shares: a multi-threaded
// Asio io_context for tasks and timers, and a separate pool for blocking jobs.
#include <asio.hpp>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace torvane {

class Runtime {
 public:
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }

  // Detached task on a worker thread; nobody waits for it.
  void spawn(std::function<void()> task);

  // A job that may block. The future carries its value, or the exception it
  // ended with (the job's abnormal end).
  template <class F>
  auto spawn_blocking(F job) -> std::future<decltype(job())> {
    using R = decltype(job());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    auto fut = task->get_future();
    asio::post(blocking_, [task] { (*task)(); });
    return fut;
  }

  // Stops accepting work and joins every thread (pending tasks are dropped).
  void shutdown();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

}  // namespace torvane
