#pragma once
// The delayed store of the crosshair configuration: one worker per state. Every schedule() moves
// the due time to `delay` after the call; when it passes without a newer call the configuration
// in force at that moment is written once under "crosshair_config". flush() writes a pending one
// at once (the shutdown routine calls it), so a change just before exit is kept.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/app_handle.h"
#include "base/mutex.h"
#include "base/named_thread.h"

struct Crosshair;

class CrosshairConfigSaver {
 public:
  static constexpr std::chrono::milliseconds kDelay{400};

  CrosshairConfigSaver(AppHandle& app, Crosshair& owner, std::chrono::milliseconds delay = kDelay);
  // Ends the worker without writing what is pending.
  ~CrosshairConfigSaver();
  CrosshairConfigSaver(const CrosshairConfigSaver&) = delete;
  CrosshairConfigSaver& operator=(const CrosshairConfigSaver&) = delete;

  void schedule();
  void flush();
  // Told after each write, with the text written (tests).
  void set_on_written(std::function<void(const std::string&)> on_written);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void run();
  void write_now();

  AppHandle& app_;
  Crosshair& owner_;
  const std::chrono::milliseconds delay_;
  Mutex mutex_;
  std::condition_variable_any wake_;
  std::optional<TimePoint> due_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool started_ GUARDED_BY(mutex_) = false;
  bool writing_ GUARDED_BY(mutex_) = false;
  std::function<void(const std::string&)> on_written_ GUARDED_BY(mutex_);
  JoinableThread worker_;
};
