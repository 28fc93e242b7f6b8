#pragma once
// The Wrapped summary of one period: totals, title ranking, longest session, the most active
// day and weekday, platforms, the use of tracked applications, and the comparison with the
// equally long period before it (or the note why there is none).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/platform_summary.h"
#include "analytics/title_ranking.h"
#include "db/art_ref.h"
#include "db/sqlite.h"
#include "wrapped/wrapped_period.h"

// The figures of one span of dates.
struct PeriodTotals {
  CalendarDate start_date;
  CalendarDate end_date;
  int64_t total_seconds = 0;
  int64_t session_count = 0;
  int64_t games_played = 0;
  int64_t gaming_days = 0;
  int64_t start = 0;  // the span is [start, end)
  int64_t end = 0;
};

struct WrappedLongestSession {
  int64_t session_id = 0;
  int64_t title_id = 0;
  std::string name;
  ArtRef art;
  std::string platform;
  std::string source;
  int64_t started_at = 0;  // its own start, also before the period
  int64_t seconds = 0;     // its part inside the period
};

struct WrappedDay {
  CalendarDate date;
  int64_t value = 0;
};

struct WrappedComparison {
  double play_change_pct = 0;  // one decimal
  int64_t play_diff_seconds = 0;
  int64_t sessions_diff = 0;
  int64_t games_diff = 0;
  int64_t days_diff = 0;
};

struct WrappedAppEntry {
  std::string name;
  std::string exe_name;
  std::string mode;
  int64_t seconds = 0;
  double share = 0;  // fraction of all applications' seconds
};

struct WrappedApps {
  std::vector<WrappedAppEntry> apps;
  int64_t total_seconds = 0;
  int64_t media_seconds = 0;
  int64_t focus_seconds = 0;
};

struct WrappedReport {
  WrappedPeriod period;
  bool has_data = false;
  int64_t total_seconds = 0;
  int64_t session_count = 0;
  int64_t games_played = 0;
  int64_t gaming_days = 0;
  int64_t average_session_seconds = 0;  // full lengths, not cut to the period
  std::vector<TopGame> games;
  std::optional<WrappedLongestSession> longest_session;
  std::optional<WrappedDay> most_active_day;
  std::array<int64_t, 7> weekdays{};  // Monday first
  std::optional<int> most_active_weekday;
  PeriodTotals previous;
  std::optional<WrappedComparison> comparison;
  std::optional<std::string> comparison_note;
  std::vector<PlatformPlayTime> platforms;
  std::optional<std::string> most_played_platform;
  int64_t pc_seconds = 0;
  int64_t console_seconds = 0;
  std::optional<WrappedApps> apps;
};

inline constexpr const char* kShortHistoryNote =
    "Für einen Vergleich hat Quellarc den vorherigen Zeitraum noch nicht lange genug aufgezeichnet.";
inline constexpr const char* kLittlePlayNote =
    "Im vorherigen Zeitraum gab es zu wenig Spielzeit für einen aussagekräftigen Vergleich.";

// The summary at `now` of a checked request (check_wrapped_request): the sessions, cut at now,
// and the application sessions are read in one read transaction. "Der Zeitraum liegt in der
// Zukunft." or a read error is the result otherwise.
AppResult<WrappedReport> load_wrapped(Database& db, const WrappedRequest& request, int64_t now);

// The application use of [from, to): sessions count whole in the period they start in.
AppResult<std::optional<WrappedApps>> load_app_usage(Database& db, int64_t from, int64_t to);
