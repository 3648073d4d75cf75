/*
 * Connects one web view's page to the host. The constructor injects the script that defines
 * window.shell and registers a handler with reply. on_message wraps each reply in a shared
 * PendingReply and passes the message text to the sink, with a Reply whose answers are posted to
 * the main thread.
 */
#include "shell/transport.h"

#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "shell/main_thread.h"

namespace shell {

namespace {

constexpr const char* kHandler = "shell";

// Keeps a page's pending reply alive until it is answered; answering and the last release happen
// on the main thread, whichever thread lets go.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // Any thread: the handles move to the main thread and are released there.
  ~PendingReply() {
    // The raw handles move into the posted task and are owned again there, so they are released on
    // the main thread after any error is returned; answered is read now, on the releasing thread.
    post_to_main([reply = reply_.release(), context = context_.release(), answered = answered_.load()] {
      ScriptMessageReplyPtr owned_reply(reply);
      GObjectPtr<JSCContext> owned_context(context);
      if (!answered) webkit_script_message_reply_return_error_message(reply, "command was dropped");
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread. The page's transport reads the first character: "o" the value follows, "e" the
  // refusal text follows (as a JSON string).
  void answer(bool ok, const std::string& text) {
    // Atomic because the destructor may read it on whichever thread lets go of the last reference.
    answered_ = true;
    std::string payload =
        ok ? "o" + text : "e" + nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), payload.c_str()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  ScriptMessageReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  std::atomic<bool> answered_{false};
};

// Defines window.shell in the top frame before the page's own scripts run.
std::string transport_script(const std::string& label) {
  // The label is embedded as a JSON string literal, which JavaScript also reads. Binary arguments
  // go as byte values under bytes, and others go under args, with undefined sent as {}.
  return R"JS((() => {
  const handler = window.webkit.messageHandlers.shell;
  const label = )JS" + nlohmann::json(label).dump() + R"JS(;
  function invoke(name, args) {
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const view = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = JSON.stringify({ cmd: String(name), bytes: Array.from(view) });
    } else {
      message = JSON.stringify({ cmd: String(name), args: args === undefined ? {} : args });
    }
    return handler.postMessage(message).then((reply) => {
      const value = JSON.parse(reply.slice(1));
      if (reply[0] === "o") return value;
      throw value;
    });
  }
  Object.defineProperty(window, "shell", {
    value: Object.freeze({ invoke, label }),
    writable: false,
    configurable: false,
  });
})();)JS";
}

}  // namespace

Transport::Transport(const std::string& label, MessageSink sink)
    : content_(webkit_user_content_manager_new()), sink_(std::move(sink)) {
  UserScriptPtr script(webkit_user_script_new(transport_script(label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_.get(), script.get());
  // The detailed signal fires only for the handler named "shell", the one the script posts
  // through.
  std::string signal = std::string("script-message-with-reply-received::") + kHandler;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kHandler, nullptr);
}

Transport::~Transport() {
  // Other references can keep the content manager alive after this object, so no handler may keep
  // pointing at it.
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

gboolean Transport::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Reply answer([pending](bool ok, std::string text) {
    post_to_main([pending, ok, text = std::move(text)] { pending->answer(ok, text); });
  });
  // The shown page script always posts a string; anything else is answered here and never reaches
  // the sink.
  if (!jsc_value_is_string(value)) {
    answer.reject("malformed command message");
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  static_cast<Transport*>(self)->sink_(text.get(), std::move(answer));
  // TRUE keeps the reply open for the answer that comes later, from any thread.
  return TRUE;
}

}  // namespace shell
