/*
 * Debounces writes of the crosshair configuration through one worker thread, started on the first
 * schedule(). schedule() pushes due_ forward, and the worker sleeps until it passes, clears it and
 * writes. flush() waits out a running write, then writes a pending change on the caller's thread.
 * All flags and due_ are shared under mutex_, and wake_ is signalled after each change to them.
 */
#include "crosshair/config_saver.h"

#include "base/log.h"
#include "crosshair/crosshair_settings.h"
#include "crosshair/crosshair_state.h"
#include "db/meta_keys.h"

CrosshairConfigSaver::CrosshairConfigSaver(AppHandle& app, Crosshair& owner, std::chrono::milliseconds delay)
    : app_(app), owner_(owner), delay_(delay) {}

// stopping_ is set under the lock before the notify, so the worker cannot miss it between its
// check and its wait.
CrosshairConfigSaver::~CrosshairConfigSaver() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void CrosshairConfigSaver::set_on_written(std::function<void(const std::string&)> on_written) {
  MutexLock lock(mutex_);
  on_written_ = std::move(on_written);
}

void CrosshairConfigSaver::schedule() {
  bool start = false;
  {
    MutexLock lock(mutex_);
    if (stopping_) return;
    due_ = std::chrono::steady_clock::now() + delay_;
    // Only the first call spawns the worker; the spawn happens outside the lock.
    if (!started_) start = started_ = true;
  }
  if (start) {
    auto thread = spawn_joinable_named_thread("orrelin-crosshair-save", [this] { run(); });
    if (thread) {
      worker_ = std::move(*thread);
    } else {
      // Without the worker this change is written by a pool worker; the next one tries again.
      log_warn("Crosshair: Speicher-Thread nicht gestartet: " + thread.error().display());
      {
        MutexLock lock(mutex_);
        // Cleared so the next schedule() tries to spawn again, and so a flush finds nothing
        // pending for this change.
        started_ = false;
        due_.reset();
      }
      app_.spawn_blocking([this] { write_now(); });
      return;
    }
  }
  wake_.notify_all();
}

void CrosshairConfigSaver::flush() {
  bool pending = false;
  {
    MutexLock lock(mutex_);
    // A write the worker has begun finishes before the shutdown goes on.
    while (writing_) wake_.wait(mutex_);
    pending = due_.has_value();
    due_.reset();
    // Marks writing_, so another flush waits for this write.
    if (pending) writing_ = true;
  }
  if (!pending) return;
  write_now();
  {
    MutexLock lock(mutex_);
    writing_ = false;
  }
  wake_.notify_all();
}

void CrosshairConfigSaver::run() {
  for (;;) {
    {
      MutexLock lock(mutex_);
      for (;;) {
        if (stopping_) return;
        if (!due_) {
          wake_.wait(mutex_);
        } else if (std::chrono::steady_clock::now() < *due_) {
          wake_.wait_until(mutex_, *due_);  // a newer change may move the due time meanwhile
        } else {
          break;
        }
      }
      // due_ is cleared before writing, so a schedule() during the write sets a new due time and
      // causes one more write.
      due_.reset();
      writing_ = true;
    }
    write_now();
    {
      MutexLock lock(mutex_);
      writing_ = false;
    }
    wake_.notify_all();
  }
}

// The configuration is copied under the owner's mutex. Saving and the callback both run after that
// lock is released; the callback is copied under mutex_ and called outside it.
void CrosshairConfigSaver::write_now() {
  std::string text;
  {
    MutexLock lock(owner_.mutex);
    text = serialize_crosshair_config(owner_.data.config);
  }
  save_crosshair_setting(app_, meta_key::kCrosshairConfig, text);
  std::function<void(const std::string&)> told;
  {
    MutexLock lock(mutex_);
    told = on_written_;
  }
  if (told) told(text);
}
