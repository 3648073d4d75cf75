#pragma once
// A shared/exclusive lock where a waiting writer holds back readers that
// arrive after it (glibc's rwlock lets a stream of readers starve a writer).
#include <condition_variable>
#include <mutex>

namespace bridge {

class FairSharedMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    ++waiting_writers_;
    changed_.wait(guard, [this] { return !writer_ && readers_ == 0; });
    --waiting_writers_;
    writer_ = true;
  }
  void unlock() {
    {
      std::lock_guard guard(mutex_);
      writer_ = false;
    }
    changed_.notify_all();
  }
  void lock_shared() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return !writer_ && waiting_writers_ == 0; });
    ++readers_;
  }
  void unlock_shared() {
    bool last;
    {
      std::lock_guard guard(mutex_);
      last = --readers_ == 0;
    }
    if (last) changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int readers_ = 0;
  int waiting_writers_ = 0;
  bool writer_ = false;
};

}  // namespace bridge
