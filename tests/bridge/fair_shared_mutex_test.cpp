// The registry lock: a waiting writer (a load inserting its pool) holds back
// readers (statements) that arrive after it.
#include "bridge/fair_shared_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(FairSharedMutex, ReadersArrivingAfterAWaitingWriterWaitBehindIt) {
  bridge::FairSharedMutex mutex;
  std::mutex order_mutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard lock(order_mutex);
    order.push_back(what);
  };

  std::shared_lock first(mutex);
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    note("writer");
  });
  std::this_thread::sleep_for(50ms);  // the writer is now waiting for the first reader
  std::thread late_reader([&] {
    std::shared_lock lock(mutex);
    note("late reader");
  });
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(order_mutex);
    EXPECT_TRUE(order.empty());
  }
  first.unlock();
  writer.join();
  late_reader.join();
  EXPECT_EQ(order, (std::vector<std::string>{"writer", "late reader"}));
}

TEST(FairSharedMutex, ReadersShare) {
  bridge::FairSharedMutex mutex;
  std::shared_lock a(mutex);
  std::promise<void> second_reader_in;
  std::future<void> entered = second_reader_in.get_future();
  std::thread other([&] {
    std::shared_lock b(mutex);
    second_reader_in.set_value();
  });
  // A second reader gets in while the first still holds the lock.
  const bool shared = entered.wait_for(5s) == std::future_status::ready;
  a.unlock();  // lets a wrongly excluded reader finish, so the test ends either way
  other.join();
  EXPECT_TRUE(shared) << "a second reader waited for the first";
}

}  // namespace
