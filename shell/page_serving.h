#pragma once
// Serves the page table on the application's own scheme to every web view of a web context.
#include <string>

#include <webkit2/webkit2.h>

#include "shell/page_table.h"

namespace shell {

class PageServer {
 public:
  // `origin` is "<scheme>://localhost". Main thread; `pages` must outlive the server, and the
  // server the context.
  PageServer(const PageTable& pages, std::string scheme);
  void install(WebKitWebContext* context);
  const std::string& origin() const { return origin_; }

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);

  const PageTable& pages_;
  std::string scheme_;
  std::string origin_;
};

}  // namespace shell
