#pragma once
// The toolkit's file chooser, for commands that read or write a file the user picks.
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct FileChoice {
  bool save = false;           // a file to write (asks before replacing one) or one to read
  std::string title;
  std::string suggested_name;  // save: the name proposed
  std::string folder;          // where it opens; empty: the toolkit's choice
  // Name patterns offered as a filter, e.g. {"*.csv", "*.txt"}; "All files" is offered beside them.
  std::string filter_name;
  std::vector<std::string> patterns;
};

// Shows a modal chooser over the active window and waits for the user: the chosen path, or
// nothing when cancelled. Any thread but the event-loop thread, which it waits for.
std::optional<std::string> choose_file(const FileChoice& choice);

}  // namespace shell
