#include "shell/transport.h"

#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "shell/main_thread.h"
#include "shell/transport_scripts.h"

namespace shell {

namespace {

constexpr const char* kHandler = "shell";
// The message handler lives in this isolated world only, and its relay script goes into the top
// frame only: no frame, and no script of the page itself, can post to the host directly.
constexpr const char* kWorld = "shell";

// Keeps a page's pending reply alive until it is answered; answering and the last release happen
// on the main thread, whichever thread lets go.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // Any thread: the handles move to the main thread and are released there.
  ~PendingReply() {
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

// The page world's script, bound to this window's label.
std::string page_script(const std::string& label) {
  return std::string("(") + scripts::kPage + ")(" + nlohmann::json(label).dump() + ");";
}

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  UserScriptPtr script(world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                                nullptr, nullptr)
                             : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

Transport::Transport(const std::string& label, MessageSink sink)
    : content_(webkit_user_content_manager_new()), sink_(std::move(sink)) {
  add_top_frame_script(content_.get(), scripts::kRelay, kWorld);
  add_top_frame_script(content_.get(), page_script(label), nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kHandler;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kHandler, kWorld);
}

void Transport::emit(WebKitWebView* view, const std::string& event_json) const {
  // The relay's world dispatches it; the page world's listeners read the detail text.
  std::string script = "document.dispatchEvent(new CustomEvent(\"shell:event\", {detail: " +
                       nlohmann::json(event_json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                       "}));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), kWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

Transport::~Transport() {
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

gboolean Transport::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Reply answer([pending](bool ok, std::string text) {
    post_to_main([pending, ok, text = std::move(text)] { pending->answer(ok, text); });
  });
  if (!jsc_value_is_string(value)) {
    answer.reject("malformed command message");
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  static_cast<Transport*>(self)->sink_(text.get(), std::move(answer));
  return TRUE;
}

}  // namespace shell
