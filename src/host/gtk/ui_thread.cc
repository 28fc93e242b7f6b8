/*
 * Hands closures to the thread that runs the GTK main loop. Each queued closure is boxed on the
 * heap, run once from the default main context, and then freed by its destroy function; the
 * synchronous form blocks on a promise that the queued closure fulfils.
 */
#include "host/gtk/ui_thread.h"

#include <glib.h>

#include <future>
#include <thread>

namespace {
// This stays default-constructed until mark_ui_thread runs, so until then no thread counts as the
// UI thread.
std::thread::id ui_thread_id;

gboolean run_boxed(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void free_boxed(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

bool on_ui_thread() { return std::this_thread::get_id() == ui_thread_id; }

void run_on_ui(std::function<void()> fn) {
  if (on_ui_thread()) {
    fn();
    return;
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_boxed,
                             new std::function<void()>(std::move(fn)), free_boxed);
}

void run_on_ui_sync(const std::function<void()>& fn) {
  if (on_ui_thread()) {
    fn();
    return;
  }
  std::promise<void> done;
  run_on_ui([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}
