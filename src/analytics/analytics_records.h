#pragma once
// The parts of the analytics report that ignore its range: the heat map of the last year, the
// all-time records and streaks, and the lifetime totals by how the time was recorded.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analytics/calendar.h"
#include "analytics/platform_summary.h"
#include "analytics/title_ranking.h"
#include "db/art_ref.h"
#include "db/imported_play_time.h"

// Play of the whole history per local day, from `first` on without gaps: the seconds and the
// number of session pieces that fall on each day.
struct DayTotals {
  CalendarDate first;
  std::vector<int64_t> seconds;
  std::vector<int64_t> pieces;
};

struct HeatmapCell {
  CalendarDate date;
  int64_t seconds = 0;
  int64_t sessions = 0;
  int level = 0;
};

// 0 for no play, 1 below an hour, 2 below three hours, 3 from three hours on.
int heat_level(int64_t seconds);
// The first day of the heat map: the Monday of the week that holds today minus 364 days.
CalendarDate heatmap_first_day(CalendarDate today);
// One cell per day from heatmap_first_day(today) to today; `days` must cover them.
std::vector<HeatmapCell> build_heatmap(const DayTotals& days, CalendarDate today);

struct DayRecord {
  CalendarDate date;
  int64_t value = 0;
};

struct Streak {
  int64_t days = 0;
  CalendarDate start_date;
  CalendarDate end_date;
};

struct LongestSession {
  int64_t session_id = 0;
  int64_t title_id = 0;
  std::string name;
  ArtRef art;
  std::string platform;
  std::string source;
  int64_t started_at = 0;
  int64_t seconds = 0;  // its full length
};

struct AnalyticsRecords {
  std::optional<LongestSession> longest_session;
  std::optional<DayRecord> longest_day;
  std::optional<TopGame> most_played_game;
  std::optional<DayRecord> most_sessions_day;
  std::optional<Streak> longest_streak;
  std::optional<Streak> current_streak;
};

// Longest and most-sessions day (the earliest on a tie), the longest run of played days (the
// earliest of equally long runs) and the last run when it reaches yesterday or today.
void find_day_records(const DayTotals& days, CalendarDate today, AnalyticsRecords& records);

struct LifetimeTotals {
  int64_t total_seconds = 0;
  int64_t live_seconds = 0;
  int64_t estimated_seconds = 0;
  int64_t manual_seconds = 0;
  int64_t imported_seconds = 0;
  std::vector<std::pair<std::string, int64_t>> platforms;  // seconds desc, then key asc; none below 1
};

// Lifetime totals over the whole history. PlayStation time before a title's import is already in
// the imported total, so such a session counts only after the import.
class LifetimeTally {
 public:
  explicit LifetimeTally(const std::vector<ImportedTotal>& imports);
  // The seconds of a session that count towards the lifetime totals.
  int64_t counted(bool psn, int64_t app_id, int64_t start, int64_t end) const;
  void add(uint32_t platform, SourceKind source, int64_t counted_seconds);
  LifetimeTotals finish(const PlatformName& platform_name) const;

 private:
  std::vector<std::pair<int64_t, int64_t>> import_times_;  // PlayStation title id, import instant; sorted
  int64_t imported_seconds_ = 0;
  LifetimeTotals totals_;
  std::vector<int64_t> by_platform_;  // seconds by platform number
};
