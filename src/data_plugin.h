#pragma once
// The plugin "data": copies of the database (back up now, the daily copy, restore) and the files
// the operator exports to or imports from. Every file it writes or reads is one the operator chose
// in the file chooser, or the daily copies' folder beside the database.
#include <memory>

#include "bridge/bridge.h"
#include "shell/plugin.h"

namespace scorinda {

struct DataPluginOptions {
  // Test builds only: a page may name the file itself (`path`), and the file "scorinda-e2e-choice"
  // in $HOME, when present, answers the chooser (no test can drive the toolkit's dialog).
  bool page_paths = false;
};

// `bridge` is filled in when the sql plugin is set up (before any page can call).
std::unique_ptr<shell::Plugin> make_data_plugin(std::shared_ptr<bridge::Bridge*> bridge, DataPluginOptions options);

}  // namespace scorinda
