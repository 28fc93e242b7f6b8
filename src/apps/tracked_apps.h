#pragma once
// Applications the user chose to measure (table tracked_apps), and the local-day start that the
// application statistics use. Stored exe names are lower case in ".exe" form.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "db/sqlite.h"

struct TrackedApp {
  int64_t id = 0;
  std::string exe_name;
  std::string name;
  std::string mode;  // "focus", "running" or "media"
  bool enabled = false;
  bool operator==(const TrackedApp&) const = default;
};

// All rows, enabled or not, by id.
AppResult<std::vector<TrackedApp>> load_tracked_apps(Database& db);
// The exe_name of every row, enabled or not.
AppResult<std::set<std::string>> tracked_exe_names(Database& db);

// Unix seconds of local midnight `days_back` calendar days before the day of `now`. A midnight
// that occurs twice gives the earlier instant; one skipped by a clock change gives
// now - days_back * 86400.
int64_t local_day_start(int days_back, int64_t now);
inline int64_t local_day_start(int days_back, const Clock& clock = SystemClock::instance()) {
  return local_day_start(days_back, clock.now_unix());
}
