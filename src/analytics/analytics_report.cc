#include "analytics/analytics_report.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "analytics/day_grid.h"
#include "analytics/kept_days.h"
#include "db/column_read.h"
#include "db/copy_play_totals.h"
#include "db/day_play_totals.h"
#include "db/play_spans.h"
#include "db/session_history.h"
#include "analytics/play_rows.h"
#include "db/imported_play_time.h"
#include "db/sql_transaction.h"

namespace {

int64_t overlap(const PlayRow& row, int64_t from, int64_t to) {
  return std::min(row.end, to) - std::max(row.start, from);
}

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
        monthly.push_back(
            PeriodBucket{std::max(range.start_date, month), std::min(range.end_date, last_of_month(month))});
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

// The play per day kept before a horizon day: the walk then cuts only the days from it on.
struct KeptDaysBefore {
  CalendarDate horizon;
  int64_t horizon_start = 0;
  std::vector<KeptDay> days;
};

// Everything the report sums while it walks the sessions once.
class ReportPass {
 public:
  ReportPass(const PlayCatalog& catalog, const AnalyticsRange& range, const std::optional<PreviousPeriod>& previous,
             const std::vector<ImportedTotal>& imports, CalendarDate history_first, int64_t now,
             std::optional<KeptDaysBefore> kept = std::nullopt)
      : catalog_(catalog),
        range_(range),
        previous_(previous),
        now_(now),
        today_(local_date_from_unix(now)),
        today_start_(local_midnight(today_)),
        week_start_(local_midnight(week_start(today_))),
        month_start_(local_midnight(first_of_month(today_))),
        history_first_(history_first),
        kept_(std::move(kept)),
        days_from_(kept_ ? kept_->horizon_start : std::numeric_limits<int64_t>::min()),
        history_days_(kept_ ? kept_->horizon : history_first, today_),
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
    history_days_.for_each_piece(std::max(start, days_from_), end, [&](size_t day, int64_t from, int64_t to) {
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
    add_range_titles(row);
  }

  // The parts of the range and the previous period that need a session's title.
  void add_range_titles(const PlayRow& row) {
    const int64_t length = row.end - row.start;
    const PlayTitle& title = catalog_.titles[row.title];
    const uint32_t platform = row.platform;
    const SourceKind source = catalog_.source_kinds[row.source];
    if (previous_ && overlap(row, previous_->start, previous_->end) > 0) previous_titles_.add(row.title);

    const int64_t part = overlap(row, range_.start, range_.end);
    if (part <= 0) return;
    range_titles_.add(row.title);
    ranking_.add(row.title, title.title_id, title.name, title.art, platform, part, length);
    platforms_.add(platform, source, part);
  }

  // The longest session's id, start and effective end.
  const std::optional<PlayRow>& longest() const { return longest_; }

  // The all-time figures of a walk over part of the sessions, found otherwise.
  void set_all_time(std::optional<int64_t> earliest, int64_t total_seconds, std::optional<PlayRow> longest) {
    earliest_ = earliest;
    overview_.total_seconds = total_seconds;
    longest_ = longest;
  }

  // Every day's play, once finished.
  const DayTotals& day_totals() const { return days_; }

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

    DayTotals walked{history_days_.first(), std::move(day_seconds_), std::move(day_pieces_)};
    days_ = kept_ ? merge_kept_days(kept_->days, kept_->horizon, walked, history_first_) : std::move(walked);
    const DayTotals& days = days_;
    r.heatmap = build_heatmap(days, today_);
    for (const auto& cell : r.heatmap) r.heatmap_max_seconds = std::max(r.heatmap_max_seconds, cell.seconds);
    if (longest_row_) {
      const PlayRow& l = *longest_row_;
      const PlayTitle& t = catalog_.titles[l.title];
      r.records.longest_session = LongestSession{
          l.session_id, t.title_id,     t.name, t.art, catalog_.platforms[l.platform], catalog_.sources[l.source],
          l.start,      l.end - l.start};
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
  const CalendarDate history_first_;
  const std::optional<KeptDaysBefore> kept_;
  const int64_t days_from_;  // day pieces before it are kept
  const DayGrid history_days_, range_days_;
  DayTotals days_;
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

// One group of the title ranking: a title, or a session without title on its own.
struct RankGroup {
  int64_t title_id = 0;
  std::string name;
  ArtRef art;
  int64_t seconds = 0;
  int64_t sessions = 0;
  std::vector<std::pair<std::string, int64_t>> platforms{};  // seconds by platform key
  std::vector<std::pair<std::string, int64_t>> copies{};     // a title's (platform, app id)
  std::optional<int64_t> first_id{};                         // id of its first session
};

TopGame top_game_of(const RankGroup& g, int64_t share_total) {
  TopGame t;
  t.title_id = g.title_id;
  t.name = g.name;
  t.art = g.art;
  t.seconds = g.seconds;
  t.sessions = g.sessions;
  t.average_session_seconds = g.seconds / std::max<int64_t>(g.sessions, 1);
  t.share = share_of(g.seconds, share_total);
  t.platforms = g.platforms;
  std::sort(t.platforms.begin(), t.platforms.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  return t;
}

void add_platform_seconds(std::vector<std::pair<std::string, int64_t>>& platforms, const std::string& key,
                          int64_t seconds) {
  auto it = std::find_if(platforms.begin(), platforms.end(), [&](const auto& e) { return e.first == key; });
  if (it == platforms.end())
    platforms.emplace_back(key, seconds);
  else
    it->second += seconds;
}

// The id of a group's first counted session in table order: the walk's order among groups of
// equal seconds and name.
AppResult<int64_t> first_counted_id(Database& db, const RankGroup& g, int64_t now) {
  if (g.first_id) return *g.first_id;
  std::optional<int64_t> first;
  for (const auto& [platform, app_id] : g.copies) {
    auto sessions = load_copy_sessions(db, platform, app_id, std::numeric_limits<int64_t>::min(), now);
    if (!sessions) return std::unexpected(sessions.error());
    for (const auto& s : *sessions) first = std::min(first.value_or(s.id), s.id);
  }
  return first.value_or(0);
}

AppResult<std::string> own_session_name(Database& db, int64_t id) {
  auto stmt = db.prepare("SELECT game_name FROM sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id);
  auto more = stmt->step();
  if (!more) return std::unexpected(more.error());
  if (!*more) return std::string();
  return stmt->text(0);
}

// The PlayStation titles with an imported total, and their play after the import.
struct ImportedPlay {
  std::unordered_set<int64_t> imported;
  std::unordered_map<int64_t, PlayAfterImport> after_import;
};

// What the title parts sum over the kept per-copy totals; the groups in the totals' order.
struct TotalsTally {
  explicit TotalsTally(const std::vector<ImportedTotal>& imports) : lifetime(imports) {}

  PlatformKeys keys;
  PlatformTally platforms;
  LifetimeTally lifetime;
  std::vector<RankGroup> groups;
  std::unordered_map<int64_t, size_t> by_title;
};

// The reads the title parts make: the database at `now` and the library's titles.
struct TitleReads {
  Database& db;
  int64_t now;
  const SessionTitleResolver& resolver;
};

AppResult<ImportedPlay> read_imported_play(Database& db, int64_t now, const std::vector<ImportedTotal>& imports) {
  ImportedPlay play;
  for (const auto& i : imports) play.imported.insert(i.psn_title_id);
  if (!imports.empty()) {
    auto after = load_play_after_imports(db, now);
    if (!after) return std::unexpected(after.error());
    play.after_import = std::move(*after);
  }
  return play;
}

// A copy's seconds by platform and source.
void add_copy_play(const CopyPlayTotal& t, const ImportedPlay& imported, TotalsTally& tally) {
  const uint32_t p = tally.keys.number(t.platform);
  const int64_t live = t.seconds - t.manual_seconds - t.estimated_seconds;
  tally.platforms.add_many(p, live, t.estimated_seconds, t.manual_seconds, t.sessions);
  if (t.platform != "psn" || !imported.imported.contains(t.app_id)) {
    tally.lifetime.add(p, SourceKind::Live, live);
    tally.lifetime.add(p, SourceKind::Estimated, t.estimated_seconds);
    tally.lifetime.add(p, SourceKind::Manual, t.manual_seconds);
  } else {
    // The time before the import is in the account's total: only the sessions after it count.
    auto after = imported.after_import.find(t.app_id);
    const PlayAfterImport counted = after == imported.after_import.end() ? PlayAfterImport{} : after->second;
    tally.lifetime.add(p, SourceKind::Live, counted.live_seconds);
    tally.lifetime.add(p, SourceKind::Estimated, counted.estimated_seconds);
    tally.lifetime.add(p, SourceKind::Manual, counted.manual_seconds);
  }
}

// A copy's play into its title's group, or for a copy without title each session its own group.
AppResult<void> group_copy(const TitleReads& reads, const CopyPlayTotal& t, TotalsTally& tally) {
  SessionTitle title = reads.resolver.resolve(t.platform, t.app_id);
  if (title.title_id) {
    auto [it, fresh] = tally.by_title.try_emplace(*title.title_id, tally.groups.size());
    if (fresh) tally.groups.push_back(RankGroup{*title.title_id, std::move(title.name), std::move(title.art)});
    RankGroup& g = tally.groups[it->second];
    g.seconds += t.seconds;
    g.sessions += t.sessions;
    add_platform_seconds(g.platforms, t.platform, t.seconds);
    g.copies.emplace_back(t.platform, t.app_id);
    return {};
  }
  auto sessions = load_copy_sessions(reads.db, t.platform, t.app_id, std::numeric_limits<int64_t>::min(), reads.now);
  if (!sessions) return std::unexpected(sessions.error());
  for (const auto& row : *sessions) {
    RankGroup g{-row.id, title.name, std::nullopt, row.end - row.start, 1};
    if (title.own_name) {
      auto own = own_session_name(reads.db, row.id);
      if (!own) return std::unexpected(own.error());
      g.name = std::move(*own);
    }
    g.platforms.emplace_back(t.platform, row.end - row.start);
    g.first_id = row.id;
    tally.groups.push_back(std::move(g));
  }
  return {};
}

// Most played first, equal seconds by name; groups equal in both keep the walk's order.
AppResult<std::vector<size_t>> rank_groups(Database& db, int64_t now, const std::vector<RankGroup>& groups) {
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto by_rank = [&](size_t a, size_t b) {
    if (groups[a].seconds != groups[b].seconds) return groups[a].seconds > groups[b].seconds;
    return groups[a].name < groups[b].name;
  };
  std::sort(order.begin(), order.end(), by_rank);
  for (size_t i = 0; i < order.size();) {
    size_t j = i + 1;
    while (j < order.size() && !by_rank(order[i], order[j])) ++j;
    if (j - i > 1) {
      std::vector<std::pair<int64_t, size_t>> tied;
      for (size_t k = i; k < j; ++k) {
        auto first = first_counted_id(db, groups[order[k]], now);
        if (!first) return std::unexpected(first.error());
        tied.emplace_back(*first, order[k]);
      }
      std::sort(tied.begin(), tied.end());
      for (size_t k = i; k < j; ++k) order[k] = tied[k - i].second;
    }
    i = j;
  }
  return order;
}

// For a range that holds every session: its title ranking and platforms, from the totals.
void fill_range_titles(const TotalsTally& tally, const std::vector<size_t>& order, AnalyticsReport& r) {
  r.top_games.clear();
  r.top_games.reserve(order.size());
  for (size_t i : order) r.top_games.push_back(top_game_of(tally.groups[i], r.summary.play_seconds));
  r.summary.games_played = static_cast<int64_t>(tally.groups.size());
  r.platforms = tally.platforms.entries(tally.keys.names());
  r.most_played_platform.reset();
  if (!r.platforms.empty()) r.most_played_platform = r.platforms.front().platform;
  r.console_seconds = 0;
  for (const auto& p : r.platforms)
    if (p.platform == "psn") r.console_seconds = p.seconds;
  r.pc_seconds = r.summary.play_seconds - r.console_seconds;
}

// The longest session's title, read for that one session.
AppResult<LongestSession> read_longest_session(const TitleReads& reads, const PlayRow& longest) {
  auto stmt = reads.db.prepare("SELECT platform, app_id, source, game_name FROM sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, longest.session_id);
  auto more = stmt->step();
  if (!more) return std::unexpected(more.error());
  if (!*more) return db_error("Längste Session nicht mehr vorhanden");
  LongestSession l;
  l.session_id = longest.session_id;
  READ_OR_RETURN(l.platform, read_text(*stmt, 0));
  int64_t app_id = 0;
  READ_OR_RETURN(app_id, read_int64(*stmt, 1));
  READ_OR_RETURN(l.source, read_text(*stmt, 2));
  SessionTitle title = reads.resolver.resolve(l.platform, app_id);
  l.title_id = title.title_id ? *title.title_id : -longest.session_id;
  if (title.own_name) {
    READ_OR_RETURN(l.name, read_text(*stmt, 3));
  } else {
    l.name = std::move(title.name);
  }
  if (title.title_id) l.art = std::move(title.art);
  l.started_at = longest.start;
  l.seconds = longest.end - longest.start;
  return l;
}

// The report's all-time title parts (most played title, lifetime totals, longest session's title)
// from the kept per-copy totals, and for a range that holds every session its title ranking and
// platforms too; the time parts come from `r` as the time-only walk left them.
AppResult<void> title_parts_from_totals(Database& db, int64_t now, const std::vector<CopyPlayTotal>& totals,
                                        const std::vector<ImportedTotal>& imports, const SessionTitleResolver& resolver,
                                        const PlayRow& longest, bool range_is_all, AnalyticsReport& r) {
  const TitleReads reads{db, now, resolver};
  auto imported = read_imported_play(db, now, imports);
  if (!imported) return std::unexpected(imported.error());
  TotalsTally tally(imports);
  for (const auto& t : totals) {
    add_copy_play(t, *imported, tally);
    if (auto grouped = group_copy(reads, t, tally); !grouped) return std::unexpected(grouped.error());
  }
  auto order = rank_groups(db, now, tally.groups);
  if (!order) return std::unexpected(order.error());

  r.records.most_played_game.reset();
  if (!order->empty()) r.records.most_played_game = top_game_of(tally.groups[order->front()], r.overview.total_seconds);
  r.lifetime = tally.lifetime.finish(tally.keys.names());
  if (range_is_all) fill_range_titles(tally, *order, r);

  auto l = read_longest_session(reads, longest);
  if (!l) return std::unexpected(l.error());
  r.records.longest_session = std::move(*l);
  return {};
}

// Calls visit(id, start, effective end) for every session that counts at `limit` and starts at or
// after `from`, through the start index alone; four integers a row, the fewest reads a row can
// cost.
template <class Visit>
AppResult<void> scan_play_times(Database& db, int64_t limit, int64_t from, Visit&& visit) {
  auto stmt = db.prepare(std::string("SELECT id, started_at, COALESCE(ended_at, last_seen_at), ") +
                         RUNNING_SESSION_SQL + " FROM sessions WHERE started_at >= ?2 AND started_at < ?1");
  if (!stmt) return std::unexpected(stmt.error());
  // One lower bound, so the start index is entered there: a session starting at or before 0
  // counts nothing.
  stmt->bind(1, limit).bind(2, std::max<int64_t>(from, 1));
  return for_each_row(*stmt, [&]() -> AppResult<void> {
    int64_t id = 0, recorded_end = 0, active = 0;
    StoredSpan span;
    READ_OR_RETURN(id, read_int64(*stmt, 0));
    READ_OR_RETURN(span.started_at, read_int64(*stmt, 1));
    READ_OR_RETURN(recorded_end, read_int64(*stmt, 2));
    READ_OR_RETURN(active, read_int64(*stmt, 3));
    span.ended_at = recorded_end;
    span.last_seen_at = recorded_end;
    span.active = active != 0;
    if (auto end = clamp_session_end(span, limit)) visit(id, span.started_at, *end);
    return {};
  });
}

AppResult<AnalyticsReport> build_report(Database& db, const RangeRequest& request, int64_t now, bool walk_all,
                                        std::optional<KeptDayTotalsWrite>* days_to_keep) {
  refresh_local_time_zone();
  // One snapshot for every read, so the first start, the imports, the kept days and the sessions
  // agree.
  SqlTransaction snapshot(db);
  if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto earliest = earliest_play_start(db, now);
  if (!earliest) return std::unexpected(earliest.error());
  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());
  std::optional<KeptDayTotalsState> kept_state;
  std::optional<int64_t> running_start;
  std::string zone;
  if (!walk_all) {
    auto state = load_kept_day_state(db);
    if (!state) return std::unexpected(state.error());
    kept_state = std::move(*state);
    auto running = earliest_running_start(db);
    if (!running) return std::unexpected(running.error());
    running_start = *running;
    zone = local_time_zone_identity();
  }

  const AnalyticsRange range = resolve_range(request, now, *earliest);
  const std::optional<PreviousPeriod> previous = previous_period(range);
  const CalendarDate today = local_date_from_unix(now);
  CalendarDate history_first = heatmap_first_day(today);
  if (*earliest) history_first = std::min(history_first, local_date_from_unix(**earliest));

  PlayCatalog catalog;
  std::optional<ReportPass> pass;
  // A report that knows every day offers them to be kept when the kept days are stale.
  auto finish = [&]() {
    AnalyticsReport r = pass->finish();
    if (days_to_keep && kept_state)
      *days_to_keep = kept_days_to_write(pass->day_totals(), *kept_state, now, zone, running_start);
    return r;
  };
  // The all-time parts need the sessions' times only and the kept per-copy totals; the range's
  // titles come from its own sessions (and the previous period's), read through the start index.
  // A range from the first session on holds every session whole: its titles are the totals too.
  // A range over much of the history is walked once with titles instead: fetching most rows
  // through the index one by one costs more than the plain scan.
  if (!walk_all) {
    const bool range_is_all = request.key == "all" && !previous;
    std::optional<std::pair<int64_t, int64_t>> starts;
    int64_t longest_bound = 0;
    if (!range_is_all && *earliest) {
      auto longest = longest_session_bound(db, now);
      if (!longest) return std::unexpected(longest.error());
      longest_bound = *longest;
      int64_t from = range.start, to = range.end;
      if (previous) {
        from = std::min(from, previous->start);
        to = std::max(to, previous->end);
      }
      const int64_t first_start = overlap_start_bound(from, *longest);
      if (first_start > now - (now - **earliest) / 4) starts = std::make_pair(first_start, to);
    }
    if (range_is_all || starts) {
      auto totals = load_copy_play_totals(db, now);
      if (!totals) return std::unexpected(totals.error());
      // The library tables, read once for the range's titles and the all-time ones.
      auto resolver = SessionTitleResolver::load(db);
      if (!resolver) return std::unexpected(resolver.error());
      if (starts && kept_days_usable(*kept_state, now, zone, running_start)) {
        // The days before the kept horizon are read, not walked: the walk starts where a session
        // can reach the horizon, this week, this month, the range or its previous period.
        auto kept = load_kept_days(db);
        if (!kept) return std::unexpected(kept.error());
        auto longest = load_longest_session(db, now);
        if (!longest) return std::unexpected(longest.error());
        const CalendarDate horizon = civil_from_days(kept_state->horizon_day);
        pass.emplace(catalog, range, previous, *imports, history_first, now,
                     KeptDaysBefore{horizon, kept_state->horizon, std::move(*kept)});
        int64_t from = std::min({kept_state->horizon, range.start, local_midnight(week_start(today)),
                                 local_midnight(first_of_month(today))});
        if (previous) from = std::min(from, previous->start);
        auto scanned =
            scan_play_times(db, now, overlap_start_bound(from, longest_bound),
                            [&](int64_t id, int64_t start, int64_t end) { pass->add_times(id, start, end); });
        if (!scanned) return std::unexpected(scanned.error());
        int64_t total_seconds = 0;
        for (const auto& t : *totals) total_seconds += t.seconds;
        std::optional<PlayRow> longest_row;
        if (*longest) longest_row = PlayRow{(*longest)->id, 0, (*longest)->start, (*longest)->end};
        pass->set_all_time(*earliest, total_seconds, longest_row);
      } else {
        pass.emplace(catalog, range, previous, *imports, history_first, now);
        auto scanned =
            scan_play_times(db, now, std::numeric_limits<int64_t>::min(),
                            [&](int64_t id, int64_t start, int64_t end) { pass->add_times(id, start, end); });
        if (!scanned) return std::unexpected(scanned.error());
      }
      if (starts) {
        auto read = scan_play_rows_starting(db, now, starts, *resolver, catalog,
                                            [&](const PlayRow& row) { pass->add_range_titles(row); });
        if (!read) return std::unexpected(read.error());
      }
      const std::optional<PlayRow> longest = pass->longest();
      AnalyticsReport r = finish();
      if (longest) {
        auto filled = title_parts_from_totals(db, now, *totals, *imports, *resolver, *longest, range_is_all, r);
        if (!filled) return std::unexpected(filled.error());
      }
      return r;
    }
  }
  pass.emplace(catalog, range, previous, *imports, history_first, now);
  auto scanned = scan_play_rows(db, now, catalog, [&](const PlayRow& row) { pass->add(row); });
  if (!scanned) return std::unexpected(scanned.error());
  return finish();
}

}  // namespace

AppResult<AnalyticsReport> load_analytics(Database& db, const RangeRequest& request, int64_t now,
                                          std::optional<KeptDayTotalsWrite>* days_to_keep) {
  return build_report(db, request, now, false, days_to_keep);
}

AppResult<AnalyticsReport> load_analytics_walking_every_session(Database& db, const RangeRequest& request,
                                                                int64_t now) {
  return build_report(db, request, now, true, nullptr);
}
