#pragma once
// Owning pointers for GLib, GObject and WebKit handles: each release happens exactly once, in the
// destructor, whatever path leaves the scope.
#include <memory>

#include <glib-object.h>
#include <webkit2/webkit2.h>

namespace shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Takes over one reference the caller already holds.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Adds a reference of our own (sinking a floating one) and owns it.
template <class T>
GObjectPtr<T> take_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct ScriptMessageReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ScriptMessageReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptMessageReplyUnref>;

struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;

struct SoupHeadersUnref {
  void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersUnref>;

}  // namespace shell
