/*
 * Assembles and runs the host: the SQL bridge plugin with the program's migrations, the data
 * plugin, the board server and the command handlers, then a configuration built on its own thread.
 * A failed run is fatal.
 */
#include "src/run.h"

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "page_table.h"
#include "shell/config_dir.h"
#include "src/app_config.h"
#include "src/board_server.h"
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
  // Null until on_ready stores the bridge; the data plugin shares this cell and answers that the
  // database is unavailable while it is still null.
  auto bridge = std::make_shared<bridge::Bridge*>(nullptr);
  app.plugin(bridge::Builder()
                 .program_name("Scorinda")
                 .add_migrations(kDatabase, std::move(migrations))
                 .on_ready([bridge](bridge::Bridge& ready) { *bridge = &ready; })
                 .build());
  app.plugin(make_data_plugin(bridge, {.page_paths = SCORINDA_ALLOW_AUTOMATION != 0}));
  // Boards on the network: nothing listens until the controller turns it on.
  auto file = bridge::database_file(shell::app_config_dir(kIdentifier), kDatabase);
  BoardServer boards(page_table(), file ? *file : std::string());
  // Captured by reference, so boards must stay alive as long as app.run does; board commands are
  // tried before the host's own.
  app.invoke_handler([&boards](shell::Invocation& invocation, shell::App& host) {
    return boards.dispatch(invocation, host) || dispatch_command(invocation, host);
  });
  app.on_emit([&boards](const std::string& event, const nlohmann::json& payload) { boards.on_event(event, payload); });

  shell::AppConfig config = build_config_on_thread([] { return build_config(SCORINDA_ALLOW_AUTOMATION != 0); });
  if (auto ran = app.run(std::move(config)); !ran) fatal("running the application failed: " + ran.error());
}

}  // namespace scorinda
