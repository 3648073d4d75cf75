// One instance per configuration directory: the lock, the request to come forward, and what a
// previous instance leaves behind.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "shell/single_instance.h"

namespace {

namespace fs = std::filesystem;
using shell::SingleInstance;

class Instance : public testing::Test {
 protected:
  Instance() : dir(fs::temp_directory_path() / ("single-instance-" + std::to_string(std::random_device{}()))) {}
  ~Instance() override { fs::remove_all(dir); }

  std::unique_ptr<SingleInstance> claim() {
    auto claimed = SingleInstance::claim((dir / "app").string());
    EXPECT_TRUE(claimed) << (claimed ? "" : claimed.error());
    return claimed ? std::move(*claimed) : nullptr;
  }

  fs::path dir;
};

TEST_F(Instance, ALaterStartAsksTheFirstToComeForward) {
  auto first = claim();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->role(), SingleInstance::Role::first);
  ASSERT_GE(first->listen_fd(), 0);
  EXPECT_TRUE(fs::exists(dir / "app" / "instance.lock"));

  auto later = std::async(std::launch::async, [this] { return claim(); });
  pollfd p{first->listen_fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "the later start never asked";
  EXPECT_TRUE(first->accept_request());
  auto second = later.get();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->role(), SingleInstance::Role::second);
  EXPECT_EQ(second->listen_fd(), -1);
  second.reset();  // a second start leaves the first's socket alone
  EXPECT_TRUE(fs::exists(dir / "app" / "instance.sock"));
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

TEST_F(Instance, AnythingButTheRequestIsNotAnswered) {
  auto first = claim();
  ASSERT_TRUE(first);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (dir / "app" / "instance.sock").string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (std::string text : {"hello\n", ""}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!text.empty()) {
      ASSERT_EQ(send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    }
    EXPECT_FALSE(first->accept_request()) << text;  // a silent asker costs at most a moment
    close(fd);
  }
}

TEST_F(Instance, AnUnusableDirectoryIsAnError) {
  std::ofstream(dir.string()) << "a file";
  auto claimed = SingleInstance::claim((dir / "app").string());
  EXPECT_FALSE(claimed);
  fs::remove(dir);
}

}  // namespace
