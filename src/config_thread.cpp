/*
 * Runs the caller's configuration builder on a pthread of its own with an 8 MiB stack and waits
 * for it, ending the process with status 101 when nothing comes back. The job record is all the
 * two threads share, and the join makes its writes visible before they are read.
 */
#include "src/config_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "src/fatal.h"

namespace scorinda {

namespace {

struct ConfigJob {
  const std::function<shell::AppConfig()>* make;
  std::optional<shell::AppConfig> config;
  std::string failure;
};

void* build_config_thread(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  // An exception escaping a thread's start routine would end the process through std::terminate,
  // so every one is caught and its text kept in failure for the report below.
  try {
    job->config = (*job->make)();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

shell::AppConfig build_config_on_thread(const std::function<shell::AppConfig()>& make) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  ConfigJob job{&make, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_config_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "create-config");
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "scorinda: creating the generated configuration failed: %s\n", job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.config);
}

}  // namespace scorinda
