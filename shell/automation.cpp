/*
 * Answers WebKit's automation (WebDriver) requests: enable allows automation on a context and
 * listens for new sessions, on_started describes the application to each session, and
 * on_create_view passes the session's view requests to the stored callback.
 */
#include "shell/automation.h"

#include <cstdio>

#include "shell/gobject_ptr.h"

namespace shell {

Automation::Automation(std::string name, std::string version, CreateView create_view)
    : name_(std::move(name)), version_(std::move(version)), create_view_(std::move(create_view)) {}

void Automation::enable(WebKitWebContext* context) {
  // Without this, creating a WebDriver session hangs.
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_started), this);
}

void Automation::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* automation = static_cast<Automation*>(self);
  ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), automation->name_.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Missing parts stay 0, so "2.1" gives 2.1.0, and text that does not start with a number gives
  // 0.0.0.
  std::sscanf(automation->version_.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  // Each session gets the same Automation pointer as user data for its view requests.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), automation);
}

WebKitWebView* Automation::on_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<Automation*>(self)->create_view_();
}

}  // namespace shell
