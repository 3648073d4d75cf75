// One instance per configuration directory: the lock, the request to come forward, what a
// previous instance leaves behind, and clients that are idle, slow, chatty or absent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "shell/single_instance.h"

namespace {

namespace fs = std::filesystem;
using shell::SingleInstance;
using Clock = std::chrono::steady_clock;

class Instance : public testing::Test {
 protected:
  Instance() : dir(fs::temp_directory_path() / ("single-instance-" + std::to_string(std::random_device{}()))) {}
  ~Instance() override { fs::remove_all(dir); }

  std::unique_ptr<SingleInstance> claim() {
    auto claimed = SingleInstance::claim((dir / "app").string());
    EXPECT_TRUE(claimed) << (claimed ? "" : claimed.error());
    return claimed ? std::move(*claimed) : nullptr;
  }

  // Runs `work` on another thread while this one turns the event loop, as the program's would.
  template <class Work>
  auto while_turning(Work work) {
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done.get();
  }

  SingleInstance::Role later_start() {
    auto second = while_turning([this] { return claim(); });
    return second ? second->role() : SingleInstance::Role::first;
  }

  int connect_client() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (dir / "app" / "instance.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // Turns the loop until `fd` is closed by the instance (recv sees the end, or an error).
  bool closed_by_instance(int fd, std::chrono::milliseconds within) {
    const auto until = Clock::now() + within;
    while (Clock::now() < until) {
      g_main_context_iteration(nullptr, FALSE);
      char buffer[64];
      ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  fs::path dir;
};

TEST_F(Instance, ALaterStartAsksTheFirstToComeForward) {
  auto first = claim();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->role(), SingleInstance::Role::first);
  ASSERT_GE(first->listen_fd(), 0);
  EXPECT_TRUE(fs::exists(dir / "app" / "instance.lock"));
  int shown = 0;
  first->serve([&] { ++shown; });

  EXPECT_EQ(later_start(), SingleInstance::Role::second);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(later_start(), SingleInstance::Role::second);
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(fs::exists(dir / "app" / "instance.sock"));  // a second start leaves the first's socket alone
}

TEST_F(Instance, TheLockEndsWithTheInstanceAndStaleFilesDoNotCount) {
  claim().reset();
  EXPECT_FALSE(fs::exists(dir / "app" / "instance.sock"));
  // A socket file left by an instance that was killed: whoever holds the lock replaces it.
  std::ofstream(dir / "app" / "instance.sock") << "stale";
  auto next = claim();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->role(), SingleInstance::Role::first);
  EXPECT_GE(next->listen_fd(), 0);
}

// Whatever a client sends or withholds, it is closed within its time and nothing comes forward.
TEST_F(Instance, AnythingButTheRequestIsClosedUnanswered) {
  auto first = claim();
  ASSERT_TRUE(first);
  int shown = 0;
  first->serve([&] { ++shown; });
  const std::string flood(1 << 16, 'x');
  for (std::string text : {std::string("hello\n"), std::string("show"), std::string("show\nshow\n"), std::string(""),
                           flood}) {
    SCOPED_TRACE(text.substr(0, 12));
    int fd = connect_client();
    if (!text.empty()) send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    EXPECT_TRUE(closed_by_instance(fd, std::chrono::milliseconds(SingleInstance::kClientTimeoutMs + 1000)));
    close(fd);
  }
  EXPECT_EQ(shown, 0);
}

// Idle clients and one that floods cost the event loop nothing while they wait: a later start is
// still answered, and beyond the limit new clients are turned away at once.
TEST_F(Instance, IdleAndFloodingClientsLeaveTheLoopFree) {
  auto first = claim();
  ASSERT_TRUE(first);
  int shown = 0;
  first->serve([&] { ++shown; });
  auto idle = while_turning([this] {
    std::vector<int> fds;
    for (int i = 0; i < 10; ++i) fds.push_back(connect_client());
    return fds;
  });
  std::atomic<bool> stop{false};
  std::thread flooder([&] {
    while (!stop) {
      int fd = connect_client();
      std::string junk(4096, 'y');
      send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close(fd);
    }
  });
  EXPECT_EQ(later_start(), SingleInstance::Role::second);
  EXPECT_EQ(shown, 1);

  auto more = while_turning([&] {
    std::vector<int> fds;
    for (std::size_t i = 0; i < SingleInstance::kMaxClients + 4; ++i) fds.push_back(connect_client());
    stop = true;
    flooder.join();
    return fds;
  });
  for (int fd : more) EXPECT_TRUE(closed_by_instance(fd, std::chrono::milliseconds(3000)));
  for (int fd : idle) EXPECT_TRUE(closed_by_instance(fd, std::chrono::milliseconds(3000)));
  for (int fd : more) close(fd);
  for (int fd : idle) close(fd);
  EXPECT_EQ(shown, 1);
}

// A lock held by a process that never answers (no socket at all, or one nobody reads): the later
// start gives up within its wait and says it was not answered.
TEST_F(Instance, ALockHolderThatDoesNotAnswerIsReported) {
  fs::create_directories(dir / "app");
  int holder = open((dir / "app" / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  for (bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "a socket nobody reads" : "no socket");
    int listener = -1;
    if (listening) {
      listener = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::string path = (dir / "app" / "instance.sock").string();
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(listen(listener, 4), 0);
    }
    const auto started = Clock::now();
    auto later = claim();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->role(), SingleInstance::Role::unanswered);
    EXPECT_EQ(later->lock_path(), (dir / "app" / "instance.lock").string());
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    if (listener >= 0) close(listener);
  }
  close(holder);
}

// A hung instance whose socket's backlog is full: a blocking connect would wait there for ever.
// The later start gives up within its wait all the same, however the backlog came to be full.
TEST_F(Instance, AFullBacklogOfAHungInstanceIsReportedInTime) {
  fs::create_directories(dir / "app");
  int holder = open((dir / "app" / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (dir / "app" / "instance.sock").string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // Never accepted: fill the backlog until the kernel turns connections away.
  std::vector<int> waiting;
  for (int i = 0; i < 1000; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      EXPECT_EQ(errno, EAGAIN);
      close(fd);
      break;
    }
    waiting.push_back(fd);
  }
  ASSERT_FALSE(waiting.empty());

  const auto started = Clock::now();
  auto later = std::async(std::launch::async, [this] {
    return SingleInstance::claim((dir / "app").string(), std::chrono::milliseconds(300));
  });
  const bool in_time = later.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(in_time) << "the later start still waits";
  // A connect still blocked comes back once the socket is gone, so the test itself ends.
  close(listener);
  unlink(path.c_str());
  auto claimed = later.get();
  ASSERT_TRUE(claimed);
  EXPECT_EQ((*claimed)->role(), SingleInstance::Role::unanswered);
  if (in_time) {
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  }
  for (int fd : waiting) close(fd);
  close(holder);
}

TEST_F(Instance, AnUnusableDirectoryIsAnError) {
  std::ofstream(dir.string()) << "a file";
  auto claimed = SingleInstance::claim((dir / "app").string());
  EXPECT_FALSE(claimed);
  fs::remove(dir);
}

}  // namespace
