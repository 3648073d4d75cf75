#pragma once
// The event-loop thread: the only thread that touches GTK and WebKit.
#include <functional>
#include <future>
#include <memory>

#include <glib.h>

namespace shell {

// Runs `task` on the event-loop thread: at once when called there, else queued. Any thread.
void post_to_main(std::function<void()> task);

// Runs `f` on the event-loop thread and waits for its result. Any thread; never call it from a
// task the event loop itself waits for.
template <class F>
auto on_main(F f) -> decltype(f()) {
  using R = decltype(f());
  if (g_main_context_is_owner(g_main_context_default())) return f();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  post_to_main([promise, f = std::move(f)]() mutable { promise->set_value(f()); });
  return future.get();
}

}  // namespace shell
