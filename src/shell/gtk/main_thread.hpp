// Hands work from another thread to the main loop, the only thread that may touch GTK.
#pragma once
#include <glib-object.h>

#include <future>
#include <memory>
#include <type_traits>

namespace shell {

// Runs function on the main loop and waits for its result. Blocks for good once the loop has
// ended, so only detached threads that may die with the process should call it.
template <typename Function>
std::invoke_result_t<Function> call_on_main_thread(Function function) {
  using Task = std::packaged_task<std::invoke_result_t<Function>()>;
  auto* task = new Task(std::move(function));
  auto result = task->get_future();
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<Task*>(data); });
  return result.get();
}

// A GObject reference that another thread may hold: it is released on the main loop, so a widget
// is never finalised off the main thread.
struct MainThreadUnref {
  void operator()(gpointer object) const {
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          g_object_unref(data);
          return G_SOURCE_REMOVE;
        },
        object);
  }
};
template <typename T>
using MainThreadRef = std::unique_ptr<T, MainThreadUnref>;

}  // namespace shell
