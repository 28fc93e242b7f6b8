#pragma once
// The UI thread is the thread running the GLib main loop (GTK's). Anything touching GTK or WebKit
// from another thread goes through these; calls from one thread keep their order.
#include <functional>

// Marks the calling thread as the UI thread (once, before the loop runs).
void mark_ui_thread();
bool on_ui_thread();
// Queues `fn` on the default main context, also when called on the UI thread, so it never runs
// on the caller's stack or thread. It runs once the loop iterates; an exception it throws is
// logged.
void run_on_ui(std::function<void()> fn);
// Runs `fn` on the UI thread and waits for it; at once when already there. An exception it throws
// reaches the caller. Never call it from a worker the UI thread waits for, or while holding a lock
// the UI needs.
void run_on_ui_sync(const std::function<void()>& fn);
