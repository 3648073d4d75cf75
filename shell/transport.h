#pragma once
// The page transport of one web view: the script that gives the page `window.shell`, the message
// handler it posts commands to, and the pending replies that carry the answers back.
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/gobject_ptr.h"
#include "shell/invocation.h"

namespace shell {

class Transport {
 public:
  // Receives every message the page posts, with a reply that may be answered from any thread.
  using MessageSink = std::function<void(std::string message, Reply reply)>;

  // Main thread. `label` is what the page reads as `window.shell.label`.
  Transport(const std::string& label, MessageSink sink);
  ~Transport();  // main thread; replies still pending are answered "command was dropped"
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // The content manager to create the web view with; the view must use no other.
  WebKitUserContentManager* content_manager() const { return content_.get(); }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);

  GObjectPtr<WebKitUserContentManager> content_;
  MessageSink sink_;
};

}  // namespace shell
