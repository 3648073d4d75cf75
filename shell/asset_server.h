#pragma once
// Answers a web view's request to the application's own origin from the page table.
#include <string>
#include <string_view>

#include "shell/page_table.h"

namespace shell {

struct AssetResponse {
  int status;
  std::string content_type;
  std::string body;
};

// `request_uri` is the full request address; `origin` the application's origin, e.g. "app://localhost".
// Any path naming no file gets "index.html"; status 500 only when even that is missing.
// The caller sends `content_type` and the origin as Access-Control-Allow-Origin.
AssetResponse serve_asset(const PageTable& table, std::string_view request_uri, std::string_view origin);

// Whether `uri` addresses something of `origin` itself, not of a look-alike
// host that merely starts with the same text.
bool is_own_origin(std::string_view uri, std::string_view origin);

// The content type for a served name: by extension for ".svg", else by the bytes' signature
// (a plain-text guess does not count), else by extension.
std::string_view content_type(std::string_view name, std::string_view body);

// `bytes` as UTF-8 with every ill-formed sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string bytes);

}  // namespace shell
