#pragma once
// Answers a web view's request to the application's own origin from the page table.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include <glib.h>

#include "shell/page_table.h"

namespace shell {

// The bytes of one answer. A file's bytes are decompressed once and shared by every answer that
// serves it; only a repaired or generated body is new memory.
class Body {
 public:
  Body(std::string text) : bytes_(std::make_shared<const std::string>(std::move(text))) {}
  Body(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  std::string_view view() const { return *bytes_; }
  std::size_t size() const { return bytes_->size(); }
  // The bytes for a response stream; they stay alive as long as the returned GBytes does.
  GBytes* to_gbytes() const;

  friend bool operator==(const Body& body, std::string_view text) { return body.view() == text; }
  friend std::ostream& operator<<(std::ostream& out, const Body& body) { return out << body.view(); }

 private:
  std::shared_ptr<const std::string> bytes_;
};

struct AssetResponse {
  int status;
  std::string content_type;
  Body body;
};

// `request_uri` is the full request address; `origin` the application's origin, e.g. "app://localhost".
// Any path naming no file gets "index.html"; status 500 only when even that is missing.
// The caller sends `content_type` and the origin as Access-Control-Allow-Origin.
AssetResponse serve_asset(const PageTable& table, std::string_view request_uri, std::string_view origin);

// Sent with every page: our own origin only, no frames, no plugins, no inline or injected scripts
// (the shell's own transport scripts are not page content and are not held to it). Inline styles
// stay allowed: the pages' components set them.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; media-src 'self'; frame-src 'none'; child-src 'none'; "
    "worker-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Whether `uri` addresses something of `origin` itself, not of a look-alike
// host that merely starts with the same text.
bool is_own_origin(std::string_view uri, std::string_view origin);

// The content type for a served name: by extension for ".svg", else by the bytes' signature
// (a plain-text guess does not count), else by extension.
std::string_view content_type(std::string_view name, std::string_view body);

// Whether `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 with every ill-formed sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string bytes);

}  // namespace shell
