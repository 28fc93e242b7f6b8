#pragma once
// The library part of the shared application state: the last scans and executable indexes,
// each replaced whole behind its own reader/writer lock, plus what a scan needs from outside.
#include <atomic>

#include "base/clock.h"
#include "base/mutex.h"
#include "db/sqlite.h"
#include "library/epic_locator.h"
#include "library/exe_index.h"
#include "library/scan_types.h"
#include "library/steam_locator.h"

template <class T>
class SharedValue {
 public:
  T get() const {
    ReaderLock lock(mu_);
    return value_;
  }
  void set(T value) {
    WriterLock lock(mu_);
    value_ = std::move(value);
  }
  // Runs `f` on the value under the read lock.
  template <class F>
  auto read(F&& f) const {
    ReaderLock lock(mu_);
    return f(value_);
  }

 private:
  mutable SharedMutex mu_;
  T value_ GUARDED_BY(mu_){};
};

struct LibraryState {
  // Held by every rescan for its whole run (the scans below take it themselves), so rescans from
  // the tracker and from the commands never overlap and the last one to finish is the newest.
  Mutex scan_mutex;
  SharedValue<SteamScan> steam_scan;
  SharedValue<GameExecutableIndex> steam_exe_index;
  SharedValue<EpicScan> epic_scan;
  SharedValue<GameExecutableIndex> epic_exe_index;
  std::atomic<int64_t> epic_last_scan_at{0};
  // Written by the tracker's poll.
  std::atomic<bool> epic_launcher_running{false};
};

// Everything a scan touches. Besides `scan_mutex`, the scans lock `db_mutex` only around their
// store step and never hold two other locks at once; nobody takes `scan_mutex` while holding
// `db_mutex`.
struct LibraryContext {
  LibraryState& state;
  Mutex& db_mutex;
  Database& db GUARDED_BY(db_mutex);
  const Clock& clock;
  const SteamLocator& steam;
  const EpicLocator& epic;
};
