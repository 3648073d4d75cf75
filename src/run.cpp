#include "src/run.h"

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "src/app_config.h"
#include "src/commands.h"
#include "src/config_thread.h"
#include "src/data_plugin.h"
#include "src/fatal.h"

#ifndef SCORINDA_ALLOW_AUTOMATION
#define SCORINDA_ALLOW_AUTOMATION 0
#endif

namespace scorinda {

void run() {
  std::vector<bridge::MigrationDefinition> migrations = app_migrations();

  shell::Builder app;
  auto bridge = std::make_shared<bridge::Bridge*>(nullptr);
  app.plugin(bridge::Builder()
                 .program_name("Scorinda")
                 .add_migrations(kDatabase, std::move(migrations))
                 .on_ready([bridge](bridge::Bridge& ready) { *bridge = &ready; })
                 .build());
  app.plugin(make_data_plugin(bridge, {.page_paths = SCORINDA_ALLOW_AUTOMATION != 0}));
  app.invoke_handler(dispatch_command);

  shell::AppConfig config = build_config_on_thread([] { return build_config(SCORINDA_ALLOW_AUTOMATION != 0); });
  if (auto ran = app.run(std::move(config)); !ran) fatal("running the application failed: " + ran.error());
}

}  // namespace scorinda
