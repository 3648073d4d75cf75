/*
 * Serves the application's pages over a custom URI scheme: install registers on_request as the
 * scheme's handler and marks the scheme secure and CORS-enabled, and on_request answers each URI
 * from the page table through serve_asset, with its status, content type and an allow-origin
 * header for the app's own origin.
 */
#include "shell/page_serving.h"

#include "shell/asset_server.h"
#include "shell/gobject_ptr.h"

namespace shell {

PageServer::PageServer(const PageTable& pages, std::string scheme)
    : pages_(pages), scheme_(std::move(scheme)), origin_(scheme_ + "://localhost") {}

void PageServer::install(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, scheme_.c_str(), on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
}

// Main thread (WebKit calls scheme handlers there).
void PageServer::on_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* server = static_cast<PageServer*>(self);
  AssetResponse asset = serve_asset(server->pages_, webkit_uri_scheme_request_get_uri(request), server->origin_);
  // Hand the body over without copying it.
  auto* body = new std::string(std::move(asset.body));
  // The size is read before the string goes into GBytes; the free function deletes the string once
  // the last reference to the bytes is dropped.
  gsize size = body->size();
  GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), size,
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  // The stream holds its own reference to the bytes, so releasing ours at scope end leaves the
  // body alive.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  // The status goes over as a number with no reason phrase.
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(asset.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());
  // These headers replace every other, so the content type goes in too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", server->origin_.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace shell
