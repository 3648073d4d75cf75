#pragma once
// One page command as a plugin or the host dispatcher receives it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/args.h"

namespace shell {

// One-shot answer channel to the waiting page. Safe to use from any thread;
// the transport behind it marshals the answer to wherever it must go.
class Reply {
 public:
  // ok: the text is the JSON value to resolve with; otherwise the refusal text (plain).
  using Sink = std::function<void(bool ok, std::string text)>;

  Reply() = default;
  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  // `json_text` must be a complete JSON value; it is passed on without re-parsing.
  void resolve_json_text(std::string json_text) const { send(true, std::move(json_text)); }
  void resolve(const nlohmann::json& value) const {
    send(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  void reject(std::string text) const { send(false, std::move(text)); }

 private:
  enum Progress : int { kOpen, kSending, kSent };
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<int> progress{kOpen};
  };
  // The reply counts as sent only once the sink has taken the answer: if
  // building or handing it over throws (out of memory), another answer can
  // still be sent.
  void send(bool ok, std::string text) const {
    if (!state_) return;
    int open = kOpen;
    if (!state_->progress.compare_exchange_strong(open, kSending)) return;
    try {
      state_->sink(ok, std::move(text));
    } catch (...) {
      state_->progress = kOpen;
      throw;
    }
    state_->progress = kSent;
  }
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;       // full command name as the page sent it
  Args args;                 // named arguments
  std::string window_label;  // label of the window whose web view sent it
  Reply reply;
  nlohmann::json scope = nullptr;  // the caller's grant scope for "plugin:" commands (null: unscoped)
};

}  // namespace shell
