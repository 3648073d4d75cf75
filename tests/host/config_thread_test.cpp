// The configuration is built on a thread of its own; a failure there ends the program with 101.
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "src/config_thread.h"

namespace {

// The builder reads its own thread's stack size through pthread attributes. The test requires at
// least 8 × 1024 × 1024 = 8388608 bytes and checks that the builder's result comes back unchanged.
TEST(ConfigThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  shell::AppConfig config = scorinda::build_config_on_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    shell::AppConfig made;
    made.product_name = "made on the thread";
    return made;
  });
  EXPECT_EQ(config.product_name, "made on the thread");
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

// The threadsafe style re-runs the test binary for the child, which suits code that starts a
// thread. A thrown std::exception puts its what() text in the message, any other thrown value
// gives "unknown failure", and both end with status 101.
TEST(ConfigThreadDeathTest, AFailureEndsTheProgramWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(scorinda::build_config_on_thread([]() -> shell::AppConfig { throw std::runtime_error("no icon"); }),
              testing::ExitedWithCode(101), "creating the generated configuration failed: no icon");
  EXPECT_EXIT(scorinda::build_config_on_thread([]() -> shell::AppConfig { throw 7; }), testing::ExitedWithCode(101),
              "creating the generated configuration failed: unknown failure");
}

}  // namespace
