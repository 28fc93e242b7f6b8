#pragma once
// The library part of the shared application state: the last scans and executable indexes,
// each replaced whole behind its own reader/writer lock, plus what a scan needs from outside.
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "base/clock.h"
#include "db/sqlite.h"
#include "library/exe_index.h"
#include "library/scan_types.h"
#include "platform/epic_locator.h"
#include "platform/steam_locator.h"

template <class T>
class SharedValue {
 public:
  T get() const {
    std::shared_lock lock(mu_);
    return value_;
  }
  void set(T value) {
    std::unique_lock lock(mu_);
    value_ = std::move(value);
  }
  // Runs `f` on the value under the read lock.
  template <class F>
  auto read(F&& f) const {
    std::shared_lock lock(mu_);
    return f(value_);
  }

 private:
  mutable std::shared_mutex mu_;
  T value_{};
};

struct LibraryState {
  SharedValue<SteamScan> steam_scan;
  SharedValue<GameExecutableIndex> steam_exe_index;
  SharedValue<EpicScan> epic_scan;
  SharedValue<GameExecutableIndex> epic_exe_index;
  std::atomic<int64_t> epic_last_scan_at{0};
  // Written by the tracker's poll.
  std::atomic<bool> epic_launcher_running{false};
  // One library rescan at a time (tracker, "rescan_games", "refresh_game_data", "epic_rescan"),
  // held around the whole rescan so the last writer is never an older scan.
  std::mutex scan_mutex;
};

// Everything a scan touches. The scans lock `db_mutex` only around their store step and never
// hold two locks at once.
struct LibraryContext {
  LibraryState& state;
  std::mutex& db_mutex;
  Database& db;
  const Clock& clock;
  const SteamLocator& steam;
  const EpicLocator& epic;
};
