#include "shell/web_server_impl.h"

namespace shell {

// Requests: what is refused before the body, and the answers to those taken.

// Before the body is read: refuse what no route takes, so a body is never read at all.
void WebServer::Impl::on_early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  if (Connection* connection = impl->connection_of(msg)) {
    connection->state = Connection::State::busy;
    connection->deadline = after(impl->limits.send_timeout);
  }
  const char* method = soup_server_message_get_method(msg);
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  std::size_t header_bytes = 0;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, request);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) header_bytes += strlen(name) + strlen(value) + 4;
  if (GUri* uri = soup_server_message_get_uri(msg)) {
    header_bytes += strlen(g_uri_get_path(uri)) + strlen(method) + 12;
    if (const char* query = g_uri_get_query(uri)) header_bytes += strlen(query) + 1;
  }
  if (header_bytes > impl->limits.max_header_bytes) return answer(msg, kHeadersTooLarge);
  const goffset length = soup_message_headers_get_content_length(request);
  const bool has_body = length > 0 || soup_message_headers_get_encoding(request) == SOUP_ENCODING_CHUNKED;
  if (strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0) {
    answer(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
    return;
  }
  if (has_body) return answer(msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE);
}

void WebServer::Impl::on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  WebRoute route = impl->resolve(path ? path : "");
  switch (route.kind) {
    case WebRoute::Kind::none:
      return answer(msg, SOUP_STATUS_NOT_FOUND);
    case WebRoute::Kind::page:
      return impl->serve_page(msg, route.target);
    case WebRoute::Kind::stream:
      return impl->open_stream(msg, std::move(route.target));
  }
}

void WebServer::Impl::serve_page(SoupServerMessage* msg, const std::string& target) {
  auto bytes = pages.shared(target);
  if (!bytes) return answer(msg, SOUP_STATUS_NOT_FOUND);
  secure(msg);
  std::string type(content_type(target, *bytes));
  // The page table holds UTF-8 text: say so, so that no browser guesses another encoding.
  if ((type.rfind("text/", 0) == 0 || type == "image/svg+xml") && type.find("charset") == std::string::npos)
    type += "; charset=utf-8";
  // Shared with the page table: the GBytes keeps the decoded text alive.
  GBytes* body = Body(bytes).to_gbytes();
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Type", type.c_str());
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), body);
  g_bytes_unref(body);
}

}  // namespace shell
