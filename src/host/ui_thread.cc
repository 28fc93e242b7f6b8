#include "host/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <exception>
#include <future>
#include <thread>

#include "base/log.h"

namespace {

std::atomic<std::thread::id> ui_thread_id;

gboolean run_boxed(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  // Nothing may unwind into GLib's dispatcher.
  try {
    (*fn)();
  } catch (const std::exception& e) {
    log_error(std::string("Fehler im Fenster-Thread: ") + e.what());
  } catch (...) {
    log_error("Fehler im Fenster-Thread: unbekannte Ausnahme");
  }
  return G_SOURCE_REMOVE;
}

void free_boxed(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

bool on_ui_thread() { return std::this_thread::get_id() == ui_thread_id.load(); }

void run_on_ui(std::function<void()> fn) {
  // g_idle_add_full always queues on the default context; g_main_context_invoke would run the
  // function right here on a worker whenever no thread owns that context (before the loop starts
  // and while it shuts down).
  g_idle_add_full(G_PRIORITY_DEFAULT, run_boxed, new std::function<void()>(std::move(fn)), free_boxed);
}

void run_on_ui_sync(const std::function<void()>& fn) {
  if (on_ui_thread()) {
    fn();
    return;
  }
  std::promise<void> done;
  run_on_ui([&] {
    try {
      fn();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}
