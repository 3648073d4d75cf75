#pragma once
// Reading a connection text ("sqlite:<path>?<key>=<value>&...") into the
// options a connection is opened with.
#include <optional>
#include <string>
#include <string_view>

#include "bridge/errors.h"

namespace bridge {

struct ConnectOptions {
  std::string filename;  // decoded file path, or the name of a shared in-memory database
  bool in_memory = false;
  bool read_only = false;
  bool create_if_missing = false;
  bool shared_cache = false;
  bool immutable = false;
  std::optional<std::string> vfs;
  // Set only on the connection that creates a new file.
  std::optional<std::string> journal_mode;
};

// Failures are "error with configuration: ..." texts.
Result<ConnectOptions> parse_connect_options(std::string_view text);

// The statement run right after a connection opens, e.g. "PRAGMA foreign_keys = ON; ".
std::string pragma_statement(const ConnectOptions& options);

}  // namespace bridge
