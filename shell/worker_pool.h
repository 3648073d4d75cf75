#pragma once
// A fixed set of worker threads that runs queued tasks in arrival order.
// Page commands run here so that nothing blocks the main loop.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = default_thread_count());
  ~WorkerPool();  // finishes queued tasks, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

  static std::size_t default_thread_count();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace shell
