/*
 * Builds the Wrapped report for a period inside one read transaction: it resolves the period,
 * scans every play row once and feeds each to two SpanTally objects, one for the period and one
 * for the comparison span, plus title, platform and longest-session tallies. A SpanTally clips
 * rows to its span's local-midnight bounds, no later than now, and spreads their seconds over a
 * day grid beginning at the first recorded day. From the totals come the per-day and weekday
 * figures, a comparison with the previous span or a note explaining why none is made, and the
 * tracked-application usage read from the same snapshot.
 */
#include "wrapped/wrapped_report.h"

#include <algorithm>
#include <cmath>

#include "analytics/day_grid.h"
#include "analytics/play_rows.h"
#include "db/column_read.h"
#include "db/sql_transaction.h"

namespace {

int64_t overlap(const PlayRow& row, int64_t from, int64_t to) {
  // Negative or zero when the row lies outside [from, to); callers treat anything below 1 as no
  // overlap. A row 100–200 against a span 150–300 gives 50.
  return std::min(row.end, to) - std::max(row.start, from);
}

// One span's totals, summed row by row; days only from the first recorded one, since no row
// starts before it.
class SpanTally {
 public:
  SpanTally(DateSpan span, int64_t now, std::optional<CalendarDate> first_recorded) {
    totals_.start_date = span.first;
    totals_.end_date = span.last;
    totals_.start = local_midnight(span.first);
    // Ends at the next day's local midnight but never after now, so a running period counts only
    // time already passed.
    totals_.end = std::min(local_midnight(next_day(span.last)), now);
    // No grid without a recorded play or for an empty span; the day figures then stay empty and
    // gaming_days is 0.
    if (first_recorded && totals_.start < totals_.end) {
      // Days before the first recorded play are left out of the grid, so per-day figures start
      // there.
      const CalendarDate first = std::max(span.first, *first_recorded);
      if (first <= span.last) {
        grid_.emplace(first, span.last);
        day_seconds_.resize(grid_->size());
      }
    }
  }

  // The row's seconds inside the span (0 when it has none that count).
  int64_t add(const PlayRow& row) {
    // A span starting at or after now counts nothing.
    if (totals_.start >= totals_.end) return 0;
    const int64_t part = overlap(row, totals_.start, totals_.end);
    // Rows overlapping the span by less than one second are not counted as sessions.
    if (part < 1) return 0;
    totals_.total_seconds += part;
    totals_.session_count += 1;
    // The title flags grow to at least double their size, so each title slot is counted as a
    // played game only once.
    if (row.title >= titles_.size()) titles_.resize(std::max<size_t>(row.title + 1, titles_.size() * 2));
    if (!titles_[row.title]) {
      titles_[row.title] = true;
      totals_.games_played += 1;
    }
    // Only the clipped part of the row is split into per-day pieces.
    if (grid_)
      grid_->for_each_piece(std::max(row.start, totals_.start), std::min(row.end, totals_.end),
                            [&](size_t day, int64_t from, int64_t to) { day_seconds_[day] += to - from; });
    return part;
  }

  PeriodTotals finish() {
    // A day counts as a gaming day when any second fell on it.
    totals_.gaming_days = std::count_if(day_seconds_.begin(), day_seconds_.end(), [](int64_t s) { return s > 0; });
    return totals_;
  }
  const PeriodTotals& totals() const { return totals_; }
  const std::optional<DayGrid>& grid() const { return grid_; }
  const std::vector<int64_t>& day_seconds() const { return day_seconds_; }

 private:
  PeriodTotals totals_;
  std::optional<DayGrid> grid_;
  std::vector<int64_t> day_seconds_;
  std::vector<bool> titles_;  // by title slot
};

// Sessions are assigned by their start only, in the half-open range [?1, ?2); applications summing
// to zero seconds are dropped, and the rest are ordered largest first, ties by name.
constexpr const char* kAppUsageSql =
    "SELECT t.name, t.exe_name, t.mode, SUM(s.duration_seconds) AS secs\n"
    "         FROM app_sessions s JOIN tracked_apps t ON t.id = s.app_id\n"
    "         WHERE s.started_at >= ?1 AND s.started_at < ?2\n"
    "         GROUP BY t.id HAVING secs > 0 ORDER BY secs DESC, t.name";

}  // namespace

AppResult<std::optional<WrappedApps>> load_app_usage(Database& db, int64_t from, int64_t to) {
  auto stmt = db.prepare(kAppUsageSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, from).bind(2, to);
  WrappedApps apps;
  auto read = for_each_row(*stmt, [&]() -> AppResult<void> {
    WrappedAppEntry e;
    READ_OR_RETURN(e.name, read_text(*stmt, 0));
    READ_OR_RETURN(e.exe_name, read_text(*stmt, 1));
    READ_OR_RETURN(e.mode, read_text(*stmt, 2));
    READ_OR_RETURN(e.seconds, read_int64(*stmt, 3));
    apps.total_seconds += e.seconds;
    if (e.mode == "media") apps.media_seconds += e.seconds;
    if (e.mode == "focus") apps.focus_seconds += e.seconds;
    apps.apps.push_back(std::move(e));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  // No usage at all yields nullopt rather than an empty list, which also keeps the division below
  // away from zero.
  if (apps.total_seconds <= 0) return std::optional<WrappedApps>();
  // share is a fraction of the total: 1800 of 7200 seconds gives 0.25.
  for (auto& e : apps.apps) e.share = static_cast<double>(e.seconds) / static_cast<double>(apps.total_seconds);
  return std::optional<WrappedApps>(std::move(apps));
}

AppResult<WrappedReport> load_wrapped(Database& db, const WrappedRequest& request, int64_t now) {
  // Refreshed before any date is derived, so today and every local midnight use the current zone.
  refresh_local_time_zone();
  const CalendarDate today = local_date_from_unix(now);
  // One snapshot, so the session and the application figures agree.
  SqlTransaction snapshot(db);
  if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  // Read inside the transaction so the first recorded day agrees with the rows scanned below.
  auto earliest = earliest_play_start(db, now);
  if (!earliest) return std::unexpected(earliest.error());
  auto period = resolve_wrapped_period(request, today);
  if (!period) return std::unexpected(period.error());

  std::optional<CalendarDate> first_recorded;
  if (*earliest) first_recorded = local_date_from_unix(**earliest);
  const DateSpan previous_span = previous_wrapped_span(*period);
  SpanTally current({period->start_date, period->end_date}, now, first_recorded);
  SpanTally previous(previous_span, now, first_recorded);
  const int64_t from = current.totals().start, to = current.totals().end;

  PlayCatalog catalog;
  TitleTally ranking;
  PlatformTally platforms;
  int64_t lengths = 0;
  std::optional<PlayRow> longest;
  int64_t longest_part = 0;
  auto scanned = scan_play_rows(db, now, catalog, [&](const PlayRow& row) {
    // Every row is offered to the previous tally, whether or not it touches the current span.
    previous.add(row);
    const int64_t part = current.add(row);
    if (part < 1) return;
    const PlayTitle& title = catalog.titles[row.title];
    // The ranking gets both the clipped part and the row's full length.
    ranking.add(row.title, title.title_id, title.name, title.art, row.platform, part, row.end - row.start);
    platforms.add(row.platform, catalog.source_kinds[row.source], part);
    // Full session lengths, not clipped parts, so the average session length reflects whole
    // sessions even at the period's edges.
    lengths += row.end - row.start;
    // Of equal parts the earlier start wins; of equal starts the later row.
    if (!longest || part > longest_part || (part == longest_part && row.start <= longest->start)) {
      longest = row;
      longest_part = part;
    }
  });
  if (!scanned) return std::unexpected(scanned.error());

  WrappedReport r;
  r.period = *period;
  const PeriodTotals cur = current.finish();
  r.total_seconds = cur.total_seconds;
  r.session_count = cur.session_count;
  r.games_played = cur.games_played;
  r.gaming_days = cur.gaming_days;
  r.has_data = cur.total_seconds > 0;
  // Integer division: 10000 seconds over 7 sessions gives 1428.
  r.average_session_seconds = cur.session_count > 0 ? lengths / cur.session_count : 0;
  const PlatformName platform_name = [&](uint32_t n) -> const std::string& { return catalog.platforms[n]; };
  r.games = ranking.ranked(cur.total_seconds, platform_name);
  r.platforms = platforms.entries(platform_name);
  if (!r.platforms.empty()) r.most_played_platform = r.platforms.front().platform;
  for (const auto& p : r.platforms)
    if (p.platform == "psn") r.console_seconds += p.seconds;
  r.pc_seconds = r.total_seconds - r.console_seconds;

  if (longest) {
    const PlayTitle& t = catalog.titles[longest->title];
    r.longest_session = WrappedLongestSession{longest->session_id,
                                              t.title_id,
                                              t.name,
                                              t.art,
                                              catalog.platforms[longest->platform],
                                              catalog.sources[longest->source],
                                              longest->start,
                                              longest_part};
  }
  if (current.grid()) {
    const auto& days = current.day_seconds();
    // Only a strictly larger day replaces the best one, so ties keep the earliest date.
    for (size_t i = 0; i < days.size(); ++i) {
      if (days[i] <= 0) continue;
      const CalendarDate date = current.grid()->date(i);
      r.weekdays[static_cast<size_t>(weekday_index(date))] += days[i];
      if (!r.most_active_day || days[i] > r.most_active_day->value) r.most_active_day = WrappedDay{date, days[i]};
    }
  }
  // Weekdays without time are skipped; ties keep the lowest index.
  for (int w = 0; w < 7; ++w)
    if (r.weekdays[w] > 0 && (!r.most_active_weekday || r.weekdays[w] > r.weekdays[*r.most_active_weekday]))
      r.most_active_weekday = w;

  r.previous = previous.finish();
  if (cur.total_seconds > 0) {
    // covered counts the previous span's days from the first recorded one; under 80% of the span,
    // e.g. 20 of 31 days, a short-history note replaces the comparison.
    const int64_t span_days = days_between(previous_span.first, previous_span.last) + 1;
    int64_t covered = 0;
    if (first_recorded && *first_recorded <= previous_span.last)
      covered = days_between(std::max(previous_span.first, *first_recorded), previous_span.last) + 1;
    if (static_cast<double>(covered) / static_cast<double>(span_days) < 0.8) {
      r.comparison_note = kShortHistoryNote;
    } else if (r.previous.total_seconds < 1'800) {
      r.comparison_note = kLittlePlayNote;
    } else {
      // Change in tenths of a percent, rounded, then divided by ten: 4000 after 3000 seconds gives
      // 333.33, rounded 333, so 33.3.
      const double change = static_cast<double>(cur.total_seconds - r.previous.total_seconds) /
                            static_cast<double>(r.previous.total_seconds) * 1000.0;
      r.comparison =
          WrappedComparison{std::round(change) / 10.0, cur.total_seconds - r.previous.total_seconds,
                            cur.session_count - r.previous.session_count, cur.games_played - r.previous.games_played,
                            cur.gaming_days - r.previous.gaming_days};
    }
  }

  // Application sessions are taken by their start time in the same bounds as the current tally,
  // from the same snapshot.
  auto apps = load_app_usage(db, from, std::min(to, now + 1));
  if (!apps) return std::unexpected(apps.error());
  r.apps = std::move(*apps);
  return r;
}
