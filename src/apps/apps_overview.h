#pragma once
// The applications overview ("get_apps_overview"): every tracked application with its use today, in the last seven
// local days and in total, plus a seven-day series of all application use. Read only; the caller holds the database
// lock. Periods go by a session's start; a session counts in full on the day it started.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

// Computed before the database lock is taken.
struct AppsOverviewDays {
  int64_t today_start = 0;              // T
  std::array<int64_t, 7> day_starts{};  // D0 (six days ago) .. D6 (today)
};
// `local_day_start(n)`: local midnight n days before today.
AppsOverviewDays apps_overview_days(const std::function<int64_t(int)>& local_day_start);

struct AppUsage {
  int64_t id = 0;
  std::string name;
  std::string exe_name;
  std::string mode;
  bool enabled = false;
  bool builtin = false;
  int64_t today_seconds = 0;
  int64_t week_seconds = 0;
  int64_t total_seconds = 0;
  std::optional<int64_t> last_used_at;
  bool active = false;
  bool operator==(const AppUsage&) const = default;
};

struct AppUsageDay {
  int64_t day_start = 0;
  int64_t seconds = 0;
  bool operator==(const AppUsageDay&) const = default;
};

struct AppsOverview {
  bool enabled = false;
  bool paused = false;
  std::vector<AppUsage> apps;
  std::vector<AppUsageDay> days;
  int64_t today_seconds = 0;
  int64_t week_seconds = 0;
};

// Enabled first, then week use and total use descending, then name by bytes.
bool compare_app_usage_rows(const AppUsage& a, const AppUsage& b);

// The two flags are read after both queries, still under the caller's database lock.
AppResult<AppsOverview> load_apps_overview(Database& db, const AppsOverviewDays& days,
                                           const std::atomic<bool>& app_tracking,
                                           const std::atomic<bool>& tracking_paused);
