#include "analytics/analytics_report.h"

#include <algorithm>
#include <limits>

#include "analytics/day_grid.h"
#include "analytics/play_rows.h"
#include "db/imported_play_time.h"
#include "db/sql_transaction.h"

namespace {

int64_t overlap(const PlayRow& row, int64_t from, int64_t to) { return std::min(row.end, to) - std::max(row.start, from); }

// The range's day, week and month buckets (every one that touches the range, played or not) and,
// per day of the range, the week and month bucket it belongs to.
struct RangeBuckets {
  std::vector<PeriodBucket> daily, weekly, monthly;
  std::vector<uint32_t> week_of, month_of;

  explicit RangeBuckets(const AnalyticsRange& range) {
    const size_t days = static_cast<size_t>(range.day_count);
    daily.reserve(days);
    week_of.reserve(days);
    month_of.reserve(days);
    for (size_t i = 0; i < days; ++i) {
      const CalendarDate date = add_days(range.start_date, static_cast<int64_t>(i));
      daily.push_back(PeriodBucket{date, date});
      const CalendarDate week = week_start(date), month = first_of_month(date);
      if (weekly.empty() || week_start(weekly.back().date) != week)
        weekly.push_back(PeriodBucket{std::max(range.start_date, week), std::min(range.end_date, add_days(week, 6))});
      if (monthly.empty() || first_of_month(monthly.back().date) != month)
        monthly.push_back(PeriodBucket{std::max(range.start_date, month), std::min(range.end_date, last_of_month(month))});
      week_of.push_back(static_cast<uint32_t>(weekly.size() - 1));
      month_of.push_back(static_cast<uint32_t>(monthly.size() - 1));
    }
  }
};

// Distinct titles among counted rows.
class TitleSet {
 public:
  void add(uint32_t slot) {
    if (slot >= seen_.size()) seen_.resize(std::max<size_t>(slot + 1, seen_.size() * 2));
    if (!seen_[slot]) {
      seen_[slot] = true;
      ++count_;
    }
  }
  int64_t count() const { return count_; }

 private:
  std::vector<bool> seen_;
  int64_t count_ = 0;
};

// Everything the report sums while it walks the sessions once.
class ReportPass {
 public:
  ReportPass(const PlayCatalog& catalog, const AnalyticsRange& range, const std::optional<PreviousPeriod>& previous,
             const std::vector<ImportedTotal>& imports, CalendarDate history_first, int64_t now)
      : catalog_(catalog),
        range_(range),
        previous_(previous),
        now_(now),
        today_(local_date_from_unix(now)),
        today_start_(local_midnight(today_)),
        week_start_(local_midnight(week_start(today_))),
        month_start_(local_midnight(first_of_month(today_))),
        history_days_(history_first, today_),
        range_days_(range.start_date, range.end_date),
        buckets_(range),
        day_seconds_(history_days_.size()),
        day_pieces_(history_days_.size()),
        lifetime_(imports) {}

  void add(const PlayRow& row) {
    if (add_times(row.session_id, row.start, row.end)) longest_row_ = row;
    add_titles(row);
  }

  // The parts that need a session's times only; true when it is the longest so far.
  bool add_times(int64_t session_id, int64_t start, int64_t end) {
    const PlayRow row{session_id, 0, start, end};
    const int64_t length = end - start;
    earliest_ = std::min(earliest_.value_or(start), start);

    overview_.total_seconds += length;
    overview_.today_seconds += std::max<int64_t>(0, overlap(row, today_start_, now_));
    overview_.week_seconds += std::max<int64_t>(0, overlap(row, week_start_, now_));
    overview_.month_seconds += std::max<int64_t>(0, overlap(row, month_start_, now_));

    // Of equal lengths the earlier start wins; of equal starts the later row.
    bool longest = false;
    if (!longest_ || length > longest_->end - longest_->start ||
        (length == longest_->end - longest_->start &&
         (start < longest_->start || (start == longest_->start && session_id > longest_->session_id)))) {
      longest_ = row;
      longest = true;
    }
    history_days_.for_each_piece(start, end, [&](size_t day, int64_t from, int64_t to) {
      day_seconds_[day] += to - from;
      day_pieces_[day] += 1;
    });

    if (previous_) {
      const int64_t part = overlap(row, previous_->start, previous_->end);
      if (part > 0) {
        previous_sum_.play_seconds += part;
        previous_sum_.session_count += 1;
        previous_lengths_ += length;
      }
    }

    const int64_t part = overlap(row, range_.start, range_.end);
    if (part <= 0) return longest;
    summary_.play_seconds += part;
    summary_.session_count += 1;
    range_lengths_ += length;
    uint32_t last_week = UINT32_MAX, last_month = UINT32_MAX;
    range_days_.for_each_piece(std::max(start, range_.start), std::min(end, range_.end),
                               [&](size_t day, int64_t from, int64_t to) {
                                 const int64_t seconds = to - from;
                                 PeriodBucket& d = buckets_.daily[day];
                                 d.seconds += seconds;
                                 d.sessions += 1;
                                 const uint32_t w = buckets_.week_of[day], m = buckets_.month_of[day];
                                 buckets_.weekly[w].seconds += seconds;
                                 if (w != last_week) buckets_.weekly[w].sessions += 1;
                                 buckets_.monthly[m].seconds += seconds;
                                 if (m != last_month) buckets_.monthly[m].sessions += 1;
                                 last_week = w;
                                 last_month = m;
                                 range_days_.add_hours(hours_, day, from, to);
                               });
    return longest;
  }

  // The parts that need a session's title, platform and source.
  void add_titles(const PlayRow& row) {
    const int64_t length = row.end - row.start;
    const PlayTitle& title = catalog_.titles[row.title];
    const uint32_t platform = row.platform;
    const SourceKind source = catalog_.source_kinds[row.source];
    all_titles_.add(row.title, title.title_id, title.name, title.art, platform, length, length);
    lifetime_.add(platform, source, lifetime_.counted(is_psn(platform), row.app_id, row.start, row.end));
    if (previous_ && overlap(row, previous_->start, previous_->end) > 0) previous_titles_.add(row.title);

    const int64_t part = overlap(row, range_.start, range_.end);
    if (part <= 0) return;
    range_titles_.add(row.title);
    ranking_.add(row.title, title.title_id, title.name, title.art, platform, part, length);
    platforms_.add(platform, source, part);
  }

  // The longest session's id, start and effective end.
  const std::optional<PlayRow>& longest() const { return longest_; }

  AnalyticsReport finish() {
    AnalyticsReport r;
    r.generated_at = now_;
    r.has_data = earliest_.has_value();
    r.range = range_;
    r.overview = overview_;

    r.summary = summary_;
    r.summary.average_session_seconds = summary_.session_count > 0 ? range_lengths_ / summary_.session_count : 0;
    r.summary.games_played = range_titles_.count();
    r.summary.active_days = std::count_if(buckets_.daily.begin(), buckets_.daily.end(),
                                          [](const PeriodBucket& b) { return b.seconds > 0; });
    r.daily = std::move(buckets_.daily);
    r.weekly = std::move(buckets_.weekly);
    r.monthly = std::move(buckets_.monthly);
    const PlatformName platform_name = [this](uint32_t n) -> const std::string& { return catalog_.platforms[n]; };
    r.top_games = ranking_.ranked(summary_.play_seconds, platform_name);

    DayTotals days{history_days_.first(), std::move(day_seconds_), std::move(day_pieces_)};
    r.heatmap = build_heatmap(days, today_);
    for (const auto& cell : r.heatmap) r.heatmap_max_seconds = std::max(r.heatmap_max_seconds, cell.seconds);
    if (longest_row_) {
      const PlayRow& l = *longest_row_;
      const PlayTitle& t = catalog_.titles[l.title];
      r.records.longest_session = LongestSession{l.session_id, t.title_id, t.name, t.art, catalog_.platforms[l.platform],
                                                 catalog_.sources[l.source], l.start, l.end - l.start};
    }
    r.records.most_played_game = all_titles_.first(overview_.total_seconds, platform_name);
    find_day_records(days, today_, r.records);

    r.platforms = platforms_.entries(platform_name);
    if (!r.platforms.empty()) r.most_played_platform = r.platforms.front().platform;
    for (const auto& p : r.platforms)
      if (p.platform == "psn") r.console_seconds = p.seconds;
    r.pc_seconds = r.summary.play_seconds - r.console_seconds;
    r.lifetime = lifetime_.finish(platform_name);

    if (previous_ && earliest_ && history_covers(*previous_, *earliest_)) {
      PeriodComparison c = previous_sum_;
      c.start_date = previous_->start_date;
      c.end_date = previous_->end_date;
      c.average_session_seconds = c.session_count > 0 ? previous_lengths_ / c.session_count : 0;
      c.games_played = previous_titles_.count();
      r.comparison = c;
    }
    r.hours = make_activity_pattern(range_.day_count, hours_);
    return r;
  }

 private:
  bool is_psn(uint32_t platform) {
    if (platform >= psn_.size()) {
      const size_t known = psn_.size();
      psn_.resize(catalog_.platforms.size());
      for (size_t n = known; n < psn_.size(); ++n) psn_[n] = catalog_.platforms[n] == "psn";
    }
    return psn_[platform];
  }

  const PlayCatalog& catalog_;
  const AnalyticsRange& range_;
  const std::optional<PreviousPeriod>& previous_;
  const int64_t now_;
  const CalendarDate today_;
  const int64_t today_start_, week_start_, month_start_;
  const DayGrid history_days_, range_days_;
  RangeBuckets buckets_;
  std::vector<int64_t> day_seconds_, day_pieces_;
  LifetimeTally lifetime_;

  std::optional<int64_t> earliest_;
  AnalyticsOverview overview_;
  std::optional<PlayRow> longest_;      // times only
  std::optional<PlayRow> longest_row_;  // with its title, when rows come with titles
  TitleTally all_titles_;
  AnalyticsSummary summary_;
  int64_t range_lengths_ = 0;
  TitleSet range_titles_;
  TitleTally ranking_;
  PlatformTally platforms_;
  HourMatrix hours_{};
  PeriodComparison previous_sum_;
  int64_t previous_lengths_ = 0;
  TitleSet previous_titles_;
  std::vector<bool> psn_;  // by platform number
};

}  // namespace

AppResult<AnalyticsReport> load_analytics(Database& db, const RangeRequest& request, int64_t now) {
  refresh_local_time_zone();
  // One snapshot for every read, so the first start, the imports and the sessions agree.
  SqlTransaction snapshot(db);
  if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto earliest = earliest_play_start(db, now);
  if (!earliest) return std::unexpected(earliest.error());
  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());

  const AnalyticsRange range = resolve_range(request, now, *earliest);
  const std::optional<PreviousPeriod> previous = previous_period(range);
  const CalendarDate today = local_date_from_unix(now);
  CalendarDate history_first = heatmap_first_day(today);
  if (*earliest) history_first = std::min(history_first, local_date_from_unix(**earliest));

  PlayCatalog catalog;
  ReportPass pass(catalog, range, previous, *imports, history_first, now);
  auto scanned = scan_play_rows(db, now, catalog, [&](const PlayRow& row) { pass.add(row); });
  if (!scanned) return std::unexpected(scanned.error());
  return pass.finish();
}
