/*
 * Keeps and reads play totals per copy, a copy being a platform and an app id.
 * fill_copy_play_totals builds the copy_play_totals table from every finished session that counts.
 * It adds the sums in C++ and falls back to one SQL insert when a row has unexpected types or a
 * sum overflows. load_copy_play_totals reads that table and corrects it to a time limit: it reads
 * only the sessions the limit can cut, takes out their full recorded lengths and adds back their
 * lengths as clamp_session_end cuts them. load_copy_sessions lists one copy's sessions in a
 * window, and count_counted_play adds up all copies.
 */
#include "db/copy_play_totals.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/column_read.h"
#include "db/play_spans.h"
#include "db/session_history.h"

namespace {

// The kept table's rule for a session that counts.
bool kept(const StoredSpan& span) {
  // The end is ended_at, or last_seen_at when none is recorded, and it must lie strictly after the
  // start. A session started at 100 with no end and last seen at 100 does not count.
  return !span.active && span.started_at > 0 && span.ended_at.value_or(span.last_seen_at) > span.started_at;
}

}  // namespace

AppResult<std::vector<CopyPlayTotal>> load_copy_play_totals(Database& db, int64_t limit) {
  // In (platform, app id) order, as the table keeps them; the few copies the limit adds are put
  // in their place.
  std::vector<CopyPlayTotal> totals;
  // totals stays sorted by this order, so copy() can find entries with a binary search.
  auto before = [](const CopyPlayTotal& a, const CopyPlayTotal& b) {
    return std::tie(a.platform, a.app_id) < std::tie(b.platform, b.app_id);
  };
  // Finds the copy's entry or inserts a zeroed one in its place. An insertion invalidates earlier
  // references, so each row takes its reference afresh.
  auto copy = [&](const std::string& platform, int64_t app_id) -> CopyPlayTotal& {
    CopyPlayTotal key;
    key.platform = platform;
    key.app_id = app_id;
    auto it = std::lower_bound(totals.begin(), totals.end(), key, before);
    if (it == totals.end() || it->platform != platform || it->app_id != app_id) it = totals.insert(it, std::move(key));
    return *it;
  };
  {
    auto stmt = db.prepare(
        "SELECT platform, app_id, seconds, manual_seconds, estimated_seconds, sessions, latest_start"
        " FROM copy_play_totals"
        " WHERE sessions > 0 ORDER BY platform, app_id");
    if (!stmt) return std::unexpected(stmt.error());
    auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
      CopyPlayTotal t;
      READ_OR_RETURN(t.platform, read_text(*stmt, 0));
      READ_OR_RETURN(t.app_id, read_int64(*stmt, 1));
      READ_OR_RETURN(t.seconds, read_int64(*stmt, 2));
      READ_OR_RETURN(t.manual_seconds, read_int64(*stmt, 3));
      READ_OR_RETURN(t.estimated_seconds, read_int64(*stmt, 4));
      READ_OR_RETURN(t.sessions, read_int64(*stmt, 5));
      READ_OR_RETURN(t.latest_start, read_opt_int64(*stmt, 6));
      totals.push_back(std::move(t));
      return {};
    });
    if (!walked) return std::unexpected(walked.error());
    // Sorted here only when the rows did not arrive in the order before expects.
    if (!std::is_sorted(totals.begin(), totals.end(), before)) std::sort(totals.begin(), totals.end(), before);
  }

  // The sessions the limit cuts: running ones (one per game at most) and recorded ends at or
  // after the limit, which start at most the longest length before it: each a short read.
  auto longest = longest_session_bound(db, limit);
  if (!longest) return std::unexpected(longest.error());
  // The first part covers every running session, which the table never counts. The second covers
  // finished sessions that start no earlier than ?2 and end at or after the limit. The status
  // tests split the two parts, so no session is read twice.
  auto stmt = db.prepare(
      "SELECT platform, app_id, source, started_at, ended_at, last_seen_at, status FROM sessions"
      " WHERE status = 'active'"
      " UNION ALL "
      "SELECT platform, app_id, source, started_at, ended_at, last_seen_at, status FROM sessions"
      " WHERE started_at >= ?2 AND COALESCE(ended_at, last_seen_at) >= ?1 AND status <> 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  // ?1 is the limit and ?2 the earliest start a session reaching the limit can have.
  stmt->bind(1, limit).bind(2, overlap_start_bound(limit, *longest));
  // Copies with a kept session that starts at or after the limit (a clock set back): their
  // latest start is read again below the limit.
  std::vector<std::pair<std::string, int64_t>> latest_again;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    std::string platform;
    int64_t app_id = 0;
    std::string_view source, status;
    StoredSpan span;
    READ_OR_RETURN(platform, read_text(*stmt, 0));
    READ_OR_RETURN(app_id, read_int64(*stmt, 1));
    READ_OR_RETURN(source, read_text_view(*stmt, 2));
    READ_OR_RETURN(span.started_at, read_int64(*stmt, 3));
    READ_OR_RETURN(span.ended_at, read_opt_int64(*stmt, 4));
    READ_OR_RETURN(span.last_seen_at, read_int64(*stmt, 5));
    READ_OR_RETURN(status, read_text_view(*stmt, 6));
    span.active = status == "active";
    const bool manual = source == "manual", estimated = source == "estimated";
    CopyPlayTotal& t = copy(platform, app_id);
    // The table counted this session with its full length and one session. Both are taken out
    // before the clamped part is added back. If clamp_session_end gives 1300 for a session from
    // 1000 to 1600, the copy nets 300 seconds instead of 600.
    if (kept(span)) {
      // Counted with its recorded length; it counts up to the limit instead.
      if (span.started_at >= limit) latest_again.emplace_back(platform, app_id);
      const int64_t recorded = span.ended_at.value_or(span.last_seen_at) - span.started_at;
      t.seconds -= recorded;
      if (manual) t.manual_seconds -= recorded;
      if (estimated) t.estimated_seconds -= recorded;
      t.sessions -= 1;
    }
    // A session that clamp_session_end rejects only loses its counted length. Running sessions
    // reach this step only, since kept() never accepts them.
    if (auto end = clamp_session_end(span, limit)) {
      t.seconds += *end - span.started_at;
      if (manual) t.manual_seconds += *end - span.started_at;
      if (estimated) t.estimated_seconds += *end - span.started_at;
      t.sessions += 1;
      // Raises latest_start to this session's start when it is later, or sets it when the copy had
      // none.
      t.latest_start = std::max(t.latest_start.value_or(span.started_at), span.started_at);
    }
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  if (!latest_again.empty()) {
    // The latest counting start below the limit, through the game index: a running session
    // counts when it started before the limit, a finished one when it ended after its start.
    auto latest = db.prepare(
        "SELECT started_at FROM sessions WHERE platform = ?1 AND app_id = ?2 AND started_at > 0 AND started_at < ?3"
        " AND (status = 'active' OR COALESCE(ended_at, last_seen_at) > started_at) ORDER BY started_at DESC LIMIT 1");
    if (!latest) return std::unexpected(latest.error());
    for (const auto& key : latest_again) {
      // One prepared query serves every copy and is reset and rebound each time.
      latest->reset();
      latest->bind(1, key.first).bind(2, key.second).bind(3, limit);
      auto more = latest->step();
      if (!more) return std::unexpected(more.error());
      // With no counting start below the limit, latest_start is cleared.
      copy(key.first, key.second).latest_start = *more ? std::optional<int64_t>(latest->int64(0)) : std::nullopt;
    }
  }

  std::vector<CopyPlayTotal> out;
  out.reserve(totals.size());
  // Copies whose count fell to zero are dropped, such as one whose only session starts after the
  // limit.
  for (auto& t : totals)
    if (t.sessions > 0) out.push_back(std::move(t));
  return out;
}

AppResult<std::vector<CopySession>> load_copy_sessions(Database& db, const std::string& platform, int64_t app_id,
                                                       int64_t from, int64_t limit) {
  // Sessions with from ≤ started_at < limit, by start and then id. Those that clamp_session_end
  // rejects are skipped, and each end is the clamped one.
  auto stmt = db.prepare_cached(
      "SELECT id, source, started_at, ended_at, last_seen_at, status FROM sessions"
      " WHERE platform = ?1 AND app_id = ?2 AND started_at >= ?3 AND started_at < ?4 ORDER BY started_at, id");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, platform).bind(2, app_id).bind(3, from).bind(4, limit);
  std::vector<CopySession> out;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    CopySession s;
    std::string_view source, status;
    StoredSpan span;
    READ_OR_RETURN(s.id, read_int64(*stmt, 0));
    READ_OR_RETURN(source, read_text_view(*stmt, 1));
    READ_OR_RETURN(span.started_at, read_int64(*stmt, 2));
    READ_OR_RETURN(span.ended_at, read_opt_int64(*stmt, 3));
    READ_OR_RETURN(span.last_seen_at, read_int64(*stmt, 4));
    READ_OR_RETURN(status, read_text_view(*stmt, 5));
    span.active = status == "active";
    auto end = clamp_session_end(span, limit);
    if (!end) return {};
    s.manual = source == "manual";
    s.estimated = source == "estimated";
    s.start = span.started_at;
    s.end = *end;
    out.push_back(s);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

AppResult<void> fill_copy_play_totals(Database& db) {
  struct Sums {
    int64_t seconds = 0, manual = 0, estimated = 0, sessions = 0, latest_start = 0;
  };
  // Few platforms, each with its copies by app id: a session of another copy than the one before
  // costs one hash lookup, not a string copy and an ordered search.
  std::map<std::string, std::unordered_map<int64_t, Sums>, std::less<>> copies;
  // Stays true while every row has the expected types and no sum overflows. Otherwise the whole
  // table is filled by the plain SQL instead, and none of the C++ sums are used.
  bool plain = true;
  {
    // The rule and the lengths are SQLite's, as in the plain sum; only the adding is done here.
    auto stmt = db.prepare(
        "SELECT platform, app_id, COALESCE(ended_at, last_seen_at) - started_at, source, started_at"
        " FROM sessions NOT INDEXED"
        " WHERE status <> 'active' AND started_at > 0 AND COALESCE(ended_at, last_seen_at) > started_at");
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_stmt* row = stmt->handle();
    // std::map nodes do not move, so the key and the apps pointer stay valid as other platforms
    // are added. References into an unordered_map also survive a rehash, so sums stays valid as
    // other apps are added.
    std::string_view platform_key;  // of the map's entry, so it stays valid
    std::unordered_map<int64_t, Sums>* apps = nullptr;
    int64_t app_key = 0;
    Sums* sums = nullptr;
    for (;;) {
      auto more = stmt->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      // Any other storage type, such as a platform stored as a BLOB, ends the fast path.
      if (sqlite3_column_type(row, 0) != SQLITE_TEXT || sqlite3_column_type(row, 1) != SQLITE_INTEGER ||
          sqlite3_column_type(row, 2) != SQLITE_INTEGER || sqlite3_column_type(row, 3) != SQLITE_TEXT ||
          sqlite3_column_type(row, 4) != SQLITE_INTEGER) {
        plain = false;
        break;
      }
      const auto* platform = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
      const std::string_view platform_text(platform, static_cast<size_t>(sqlite3_column_bytes(row, 0)));
      const int64_t app_id = sqlite3_column_int64(row, 1);
      // Sessions of one copy often follow each other.
      if (!apps || platform_key != platform_text) {
        auto found = copies.find(platform_text);
        if (found == copies.end())
          found = copies.emplace(std::string(platform_text), std::unordered_map<int64_t, Sums>{}).first;
        platform_key = found->first;
        apps = &found->second;
        sums = nullptr;
      }
      // Consecutive rows of the same app reuse sums without a lookup.
      if (!sums || app_key != app_id) {
        app_key = app_id;
        sums = &(*apps)[app_id];
      }
      const int64_t length = sqlite3_column_int64(row, 2), start = sqlite3_column_int64(row, 4);
      const std::string_view source(reinterpret_cast<const char*>(sqlite3_column_text(row, 3)),
                                    static_cast<size_t>(sqlite3_column_bytes(row, 3)));
      int64_t* by_source = source == "manual" ? &sums->manual : source == "estimated" ? &sums->estimated : nullptr;
      // Overflow is checked for the total and for the source's own sum. The partial sums are
      // dropped by the fallback.
      if (__builtin_add_overflow(sums->seconds, length, &sums->seconds) ||
          (by_source && __builtin_add_overflow(*by_source, length, by_source))) {
        plain = false;  // SQLite's SUM reports the overflow
        break;
      }
      // The post-increment sees the old count, so the first session sets latest_start and later
      // ones keep the maximum.
      sums->latest_start = sums->sessions++ ? std::max(sums->latest_start, start) : start;
    }
  }
  if (!plain)
    return db.exec(std::string("INSERT INTO copy_play_totals (platform, app_id, seconds, manual_seconds,"
                               " estimated_seconds, sessions, latest_start) ") +
                   PLAIN_COPY_PLAY_TOTALS_SQL);
  auto insert = db.prepare(
      "INSERT INTO copy_play_totals (platform, app_id, seconds, manual_seconds, estimated_seconds, sessions,"
      " latest_start) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!insert) return std::unexpected(insert.error());
  // In the table's key order.
  for (const auto& [platform, apps] : copies) {
    // unordered_map has no order, so each platform's copies are sorted by app id. Together with
    // the map's platform order, rows go in by (platform, app id).
    std::vector<std::pair<int64_t, const Sums*>> ordered;
    ordered.reserve(apps.size());
    for (const auto& [app_id, sums] : apps) ordered.emplace_back(app_id, &sums);
    std::ranges::sort(ordered, {}, &std::pair<int64_t, const Sums*>::first);
    for (const auto& [app_id, sums] : ordered) {
      insert->reset();
      insert->bind(1, platform).bind(2, app_id).bind(3, sums->seconds).bind(4, sums->manual);
      insert->bind(5, sums->estimated).bind(6, sums->sessions).bind(7, sums->latest_start);
      // The first failing insert is returned; rows inserted before it are not removed here.
      if (auto done = insert->run(); !done) return done;
    }
  }
  return {};
}

// Adds up sessions and seconds over the totals corrected to the limit. The manual and estimated
// parts are not summed.
AppResult<CountedPlay> count_counted_play(Database& db, int64_t limit) {
  CountedPlay out;
  auto totals = load_copy_play_totals(db, limit);
  if (!totals) return std::unexpected(totals.error());
  for (const auto& t : *totals) {
    out.sessions += t.sessions;
    out.seconds += t.seconds;
  }
  return out;
}
