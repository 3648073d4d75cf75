#pragma once
// WebDriver support (test builds only): answers the automation session and gives it web views.
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace shell {

class Automation {
 public:
  // Returns the view for a browsing context WebDriver asks for, or null.
  using CreateView = std::function<WebKitWebView*()>;

  // `name` must match the session's browserName; `version` is "major.minor.patch".
  Automation(std::string name, std::string version, CreateView create_view);
  // Main thread, once, before any web view exists. The automation must outlive the context.
  void enable(WebKitWebContext* context);

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer self);

  std::string name_;
  std::string version_;
  CreateView create_view_;
};

}  // namespace shell
