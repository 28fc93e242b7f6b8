#pragma once
// The UI thread is the thread running the GTK main loop. Anything touching GTK or WebKit from
// another thread goes through these; calls from one thread keep their order.
#include <functional>

// Marks the calling thread as the UI thread (once, before the loop runs).
void mark_ui_thread();
bool on_ui_thread();
// Runs `fn` on the UI thread: at once when already there, else queued.
void run_on_ui(std::function<void()> fn);
// Runs `fn` on the UI thread and waits for it. Never call it while holding a lock the UI needs.
void run_on_ui_sync(const std::function<void()>& fn);
