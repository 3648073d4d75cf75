#pragma once
// The bare side of the round-trip benchmark: a worker thread, replies finished on the main loop, and the
// score query through the bare SQLite C API with the bridge's JSON encoding.
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bench/common/rows_json.h"

namespace bench {

// One worker thread for the bare side: runs a job, then answers on the main loop.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

// The bare side's database work: the same query through the SQLite C API, the same JSON encoding.
class BareSelect {
 public:
  BareSelect(const std::string& path, const char* query) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_prepare_v3(db_, query, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
  }
  ~BareSelect() {
    sqlite3_finalize(statement_);
    sqlite3_close_v2(db_);
  }
  std::string run(const std::string& game, int limit) {
    sqlite3_bind_text(statement_, 1, game.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(statement_, 2, limit);
    std::string out = "o";
    append_rows_json(out, statement_);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// Finishes a kept script-message reply with `text`, on the main thread.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

void answer_on_main_loop(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string text;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        answer(p->reply, p->context, p->text);
        return G_SOURCE_REMOVE;
      },
      new Pending{reply, context, std::move(text)}, +[](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace bench
