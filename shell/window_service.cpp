/*
 * Answers a page's operations on its own window by name through the invocation's reply: reading or
 * switching full screen, keeping a JSON state with the window, and reading it back; any other name
 * is rejected as not found.
 */
#include "shell/window_service.h"

#include "shell/plugin.h"
#include "shell/window.h"

namespace shell {

void window_service(Window& window, const std::string& operation, Invocation& invocation) {
  if (operation == "is_fullscreen") {
    invocation.reply.resolve(window.is_fullscreen());
  } else if (operation == "set_fullscreen") {
    auto value = invocation.args.boolean("value");
    if (!value) return invocation.reply.reject(value.error());
    if (*value) {
      gtk_window_fullscreen(window.gtk_window());
    } else {
      gtk_window_unfullscreen(window.gtk_window());
    }
    invocation.reply.resolve(nullptr);
  } else if (operation == "remember") {
    // Kept with the window, so that a page whose web process crashed can come back to where it was.
    const nlohmann::json& args = invocation.args.json();
    // A missing or non-object argument keeps null, which replaces any state kept earlier.
    nlohmann::json state = args.is_object() && args.contains("state") ? args["state"] : nlohmann::json();
    // Measured as compact JSON text, so a state dumping to 4097 bytes is refused.
    if (state.dump().size() > kRememberLimit)
      return invocation.reply.reject("the state to remember is larger than " + std::to_string(kRememberLimit) + " bytes");
    window.keep(std::move(state));
    invocation.reply.resolve(nullptr);
  } else if (operation == "recall") {
    invocation.reply.resolve(window.recall());
  } else {
    invocation.reply.reject(command_not_found(invocation.command));
  }
}

}  // namespace shell
