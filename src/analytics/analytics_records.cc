/*
 * Turns per-day play totals into the year-long heat map and the day records and streaks, and sums
 * lifetime totals by source and platform. build_heatmap and find_day_records both read one
 * DayTotals, where index i is the day days.first plus i. LifetimeTally is built from the imported
 * PlayStation totals. Callers then pass each session through counted and add, and finish returns
 * the totals with the imported seconds merged into the "psn" platform.
 */
#include "analytics/analytics_records.h"

#include <algorithm>

// 3'600 seconds is one hour and 10'800 is three, so 3'599 gives level 1 and 3'600 gives level 2.
int heat_level(int64_t seconds) {
  if (seconds <= 0) return 0;
  if (seconds < 3'600) return 1;
  if (seconds < 10'800) return 2;
  return 3;
}

CalendarDate heatmap_first_day(CalendarDate today) { return week_start(add_days(today, -364)); }

std::vector<HeatmapCell> build_heatmap(const DayTotals& days, CalendarDate today) {
  std::vector<HeatmapCell> cells;
  const CalendarDate first = heatmap_first_day(today);
  // Both are indexes relative to days.first. If the history starts after the heat map's first day,
  // from is negative.
  const int64_t from = days_between(days.first, first), to = days_between(days.first, today);
  cells.reserve(static_cast<size_t>(to - from + 1));
  for (int64_t i = from; i <= to; ++i) {
    HeatmapCell cell{.date = add_days(days.first, i)};
    // Days outside the stored vectors keep zero seconds and sessions, so they get level 0.
    if (i >= 0 && i < static_cast<int64_t>(days.seconds.size())) {
      cell.seconds = days.seconds[static_cast<size_t>(i)];
      cell.sessions = days.pieces[static_cast<size_t>(i)];
    }
    cell.level = heat_level(cell.seconds);
    cells.push_back(cell);
  }
  return cells;
}

void find_day_records(const DayTotals& days, CalendarDate today, AnalyticsRecords& records) {
  std::optional<DayRecord> longest, busiest;
  std::optional<Streak> best, run;
  std::optional<int64_t> previous;  // index of the last played day
  for (size_t i = 0; i < days.seconds.size(); ++i) {
    const CalendarDate date = add_days(days.first, static_cast<int64_t>(i));
    // This check comes before the zero-seconds skip, so a day with pieces but no seconds can still
    // be the busiest. The strict > keeps the earliest of equal days.
    if (days.pieces[i] > 0 && (!busiest || days.pieces[i] > busiest->value)) busiest = DayRecord{date, days.pieces[i]};
    if (days.seconds[i] <= 0) continue;
    if (!longest || days.seconds[i] > longest->value) longest = DayRecord{date, days.seconds[i]};
    // A run grows only when this played day directly follows the last one. Played indexes 3, 4 and
    // 6 give a run of 2, then a new run of 1.
    if (run && previous && *previous + 1 == static_cast<int64_t>(i)) {
      run->end_date = date;
      run->days += 1;
    } else {
      run = Streak{1, date, date};
    }
    if (!best || run->days > best->days) best = run;
    previous = static_cast<int64_t>(i);
  }
  records.longest_day = longest;
  records.most_sessions_day = busiest;
  records.longest_streak = best;
  if (run && run->end_date >= add_days(today, -1))
    records.current_streak = run;
  else
    records.current_streak.reset();
}

LifetimeTally::LifetimeTally(const std::vector<ImportedTotal>& imports) {
  for (const auto& i : imports) {
    import_times_.emplace_back(i.psn_title_id, i.imported_at);
    imported_seconds_ += i.seconds;
  }
  std::sort(import_times_.begin(), import_times_.end());
}

int64_t LifetimeTally::counted(bool psn, int64_t app_id, int64_t start, int64_t end) const {
  if (psn) {
    // Searching with INT64_MIN finds the title's earliest import. With start 100, import 150 and
    // end 200, only 50 seconds count.
    auto it =
        std::lower_bound(import_times_.begin(), import_times_.end(), std::pair<int64_t, int64_t>{app_id, INT64_MIN});
    if (it != import_times_.end() && it->first == app_id)
      return std::max<int64_t>(0, end - std::max(start, it->second));
  }
  return end - start;
}

void LifetimeTally::add(uint32_t platform, SourceKind source, int64_t seconds) {
  switch (source) {
    case SourceKind::Manual:
      totals_.manual_seconds += seconds;
      break;
    case SourceKind::Estimated:
      totals_.estimated_seconds += seconds;
      break;
    case SourceKind::Live:
      totals_.live_seconds += seconds;
      break;
  }
  // Any platform number works, because the vector grows on demand.
  if (platform >= by_platform_.size()) by_platform_.resize(platform + 1);
  by_platform_[platform] += seconds;
}

LifetimeTotals LifetimeTally::finish(const PlatformName& platform_name) const {
  LifetimeTotals t = totals_;
  for (uint32_t n = 0; n < by_platform_.size(); ++n) t.platforms.emplace_back(platform_name(n), by_platform_[n]);
  t.imported_seconds = imported_seconds_;
  if (t.imported_seconds >= 1) {
    auto it = std::find_if(t.platforms.begin(), t.platforms.end(), [](const auto& e) { return e.first == "psn"; });
    if (it == t.platforms.end())
      t.platforms.emplace_back("psn", t.imported_seconds);
    else
      it->second += t.imported_seconds;
  }
  t.total_seconds = t.live_seconds + t.estimated_seconds + t.manual_seconds + t.imported_seconds;
  // Dropping entries below 1 second happens after the psn merge. The sort then puts most seconds
  // first and breaks ties by key.
  std::erase_if(t.platforms, [](const auto& e) { return e.second < 1; });
  std::sort(t.platforms.begin(), t.platforms.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  return t;
}
