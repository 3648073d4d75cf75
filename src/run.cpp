#include "src/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "src/app_config.h"
#include "src/commands.h"
#include "src/fatal.h"

#ifndef SCORINDA_ALLOW_AUTOMATION
#define SCORINDA_ALLOW_AUTOMATION 0
#endif

namespace scorinda {

namespace {

struct ConfigJob {
  std::optional<shell::AppConfig> config;
  std::string failure;
};

void* build_config_thread(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->config = build_config(SCORINDA_ALLOW_AUTOMATION != 0);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// The configuration is built on a thread of its own with a generous stack.
shell::AppConfig build_config_on_thread() {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  ConfigJob job;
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

}  // namespace

void run() {
  std::vector<bridge::MigrationDefinition> migrations = app_migrations();

  shell::Builder app;
  app.plugin(bridge::Builder().add_migrations(kDatabase, std::move(migrations)).build());
  app.invoke_handler(dispatch_command);

  shell::AppConfig config = build_config_on_thread();
  if (auto ran = app.run(std::move(config)); !ran) fatal("running the application failed: " + ran.error());
}

}  // namespace scorinda
