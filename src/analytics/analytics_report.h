#pragma once
// The analytics report over a range of local days: overview, summary, play per day, week and
// month, title ranking, platforms, comparison with the previous period and the weekday-by-hour
// pattern of the range, with the heat map, records and lifetime totals beside them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/activity_pattern.h"
#include "analytics/analytics_range.h"
#include "analytics/analytics_records.h"
#include "analytics/platform_summary.h"
#include "analytics/title_ranking.h"
#include "db/day_play_totals.h"
#include "db/sqlite.h"

struct PeriodBucket {
  CalendarDate date;      // the bucket's first day, not before the range's start
  CalendarDate end_date;  // its last day, not after the range's end
  int64_t seconds = 0;
  int64_t sessions = 0;
};

struct AnalyticsOverview {
  int64_t total_seconds = 0;
  int64_t today_seconds = 0;
  int64_t week_seconds = 0;
  int64_t month_seconds = 0;
};

struct AnalyticsSummary {
  int64_t play_seconds = 0;
  int64_t session_count = 0;
  int64_t average_session_seconds = 0;
  int64_t games_played = 0;
  int64_t active_days = 0;
};

struct PeriodComparison {
  CalendarDate start_date;
  CalendarDate end_date;
  int64_t play_seconds = 0;
  int64_t session_count = 0;
  int64_t average_session_seconds = 0;
  int64_t games_played = 0;
};

struct AnalyticsReport {
  int64_t generated_at = 0;
  bool has_data = false;
  AnalyticsRange range;
  AnalyticsOverview overview;
  AnalyticsSummary summary;
  std::vector<PeriodBucket> daily;
  std::vector<PeriodBucket> weekly;
  std::vector<PeriodBucket> monthly;
  std::vector<TopGame> top_games;
  std::vector<HeatmapCell> heatmap;
  int64_t heatmap_max_seconds = 0;
  AnalyticsRecords records;
  std::vector<PlatformPlayTime> platforms;
  std::optional<std::string> most_played_platform;
  int64_t pc_seconds = 0;
  int64_t console_seconds = 0;
  LifetimeTotals lifetime;
  std::optional<PeriodComparison> comparison;
  ActivityPattern hours;
};

// The report at `now` for a checked request (check_range_request). Reads the session history,
// the PlayStation imported totals and the library in one read transaction and computes while
// walking the sessions once; a read error is the result.
// The walk over every session reads its times only; the all-time titles and lifetime totals
// come from the kept per-copy totals, the range's titles from the range's sessions. A range
// read through the start index reads the play per day before the kept horizon instead of
// walking those days when the kept days hold. A report that walked every day while the kept
// days are missing, invalid or old sets `days_to_keep`: store them with store_kept_days on the
// writing connection.
AppResult<AnalyticsReport> load_analytics(Database& db, const RangeRequest& request, int64_t now,
                                          std::optional<KeptDayTotalsWrite>* days_to_keep = nullptr);
// The same report from a walk over every session with its title, whatever the range: what
// load_analytics must always equal.
AppResult<AnalyticsReport> load_analytics_walking_every_session(Database& db, const RangeRequest& request, int64_t now);
