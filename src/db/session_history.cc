/*
 * Builds the session history: each session's effective end at a limit, plus its display name and
 * art, with titles resolved in memory rather than through joins. SessionTitleResolver::load reads
 * the games, game_metadata and psn_titles rows and derives every title's name and art from them.
 * resolve then maps a platform and app id to a title. read_history_rows clamps each stored session
 * with clamp_session_end, drops those that do not count and names the rest. The two public loaders
 * differ in which sessions they read and in how they order them.
 */
#include "db/session_history.h"

#include <algorithm>
#include <unordered_map>

#include "db/column_read.h"
#include "db/play_spans.h"
#include "db/session_records.h"

std::optional<int64_t> clamp_session_end(const StoredSpan& span, int64_t limit) {
  int64_t recorded_end = span.ended_at.value_or(span.last_seen_at);
  // Sessions starting at 0 or below, or at or after the limit, never count.
  if (span.started_at <= 0 || span.started_at >= limit) return std::nullopt;
  // Example: start 100, no ended_at, last_seen_at 250, not active, limit 200. The recorded end 250
  // is at or past the limit, so the end is 200. With last_seen_at 90 the end would be 90, not
  // after the start, so the session would not count.
  int64_t end = (span.active || recorded_end >= limit) ? limit : recorded_end;
  if (span.started_at >= end) return std::nullopt;
  return end;
}

namespace {

// The library rows a session can resolve through, keyed like the joins of SESSION_JOIN_SQL.
struct GameLink {
  std::optional<int64_t> title_id;
  std::string name;
};
struct PsnLink {
  int64_t title_id = 0;
  std::string name;
};
struct SessionLinks {
  // platform -> app_id -> row; a platform map has at most a handful of keys.
  std::unordered_map<std::string, std::unordered_map<int64_t, GameLink>> games;
  std::unordered_map<std::string, std::unordered_map<int64_t, std::optional<std::string>>> store_names;
  std::unordered_map<int64_t, PsnLink> psn;
};

// Reads the three library tables whole. On a repeated key, insert_or_assign lets the row read last
// win.
AppResult<SessionLinks> load_session_links(Database& db) {
  SessionLinks links;
  {
    auto stmt = db.prepare("SELECT platform, app_id, title_id, name FROM games");
    if (!stmt) return std::unexpected(stmt.error());
    auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
      std::string platform;
      int64_t app_id = 0;
      GameLink link;
      READ_OR_RETURN(platform, read_text(*stmt, 0));
      READ_OR_RETURN(app_id, read_int64(*stmt, 1));
      READ_OR_RETURN(link.title_id, read_opt_int64(*stmt, 2));
      READ_OR_RETURN(link.name, read_text(*stmt, 3));
      links.games[platform].insert_or_assign(app_id, std::move(link));
      return {};
    });
    if (!walked) return std::unexpected(walked.error());
  }
  {
    auto stmt = db.prepare("SELECT platform, app_id, store_name FROM game_metadata");
    if (!stmt) return std::unexpected(stmt.error());
    auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
      std::string platform;
      int64_t app_id = 0;
      std::optional<std::string> store_name;
      READ_OR_RETURN(platform, read_text(*stmt, 0));
      READ_OR_RETURN(app_id, read_int64(*stmt, 1));
      READ_OR_RETURN(store_name, read_opt_text(*stmt, 2));
      links.store_names[platform].insert_or_assign(app_id, std::move(store_name));
      return {};
    });
    if (!walked) return std::unexpected(walked.error());
  }
  {
    auto stmt = db.prepare("SELECT id, title_id, name FROM psn_titles");
    if (!stmt) return std::unexpected(stmt.error());
    auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
      int64_t id = 0;
      PsnLink link;
      READ_OR_RETURN(id, read_int64(*stmt, 0));
      READ_OR_RETURN(link.title_id, read_int64(*stmt, 1));
      READ_OR_RETURN(link.name, read_text(*stmt, 2));
      links.psn.insert_or_assign(id, std::move(link));
      return {};
    });
    if (!walked) return std::unexpected(walked.error());
  }
  return links;
}

// Null when either the platform or the app id is missing.
template <class V>
const V* find_link(const std::unordered_map<std::string, std::unordered_map<int64_t, V>>& by_platform,
                   const std::string& platform, int64_t app_id) {
  auto p = by_platform.find(platform);
  if (p == by_platform.end()) return nullptr;
  auto it = p->second.find(app_id);
  return it == p->second.end() ? nullptr : &it->second;
}

// The name and art of every title as title_summary_sql gives them, worked out from the library
// rows in memory: the query's correlated subqueries may scan the whole games table per title
// on a database the planner knows no statistics of.
AppResult<std::unordered_map<int64_t, TitleSummary>> load_title_summaries(Database& db, const SessionLinks& links) {
  struct Copies {
    // The first game by (platform <> 'steam', app_id) names the title: store name, else game name.
    std::optional<std::pair<bool, int64_t>> first_game;
    std::string game_name;
    std::optional<int64_t> min_steam, min_epic;
    std::optional<int64_t> first_psn;  // lowest psn_titles id
    std::string psn_name;
  };
  std::unordered_map<int64_t, Copies> copies;
  for (const auto& [platform, games] : links.games) {
    const bool steam = platform == "steam", epic = platform == "epic";
    for (const auto& [app_id, game] : games) {
      if (!game.title_id) continue;
      Copies& c = copies[*game.title_id];
      // false sorts before true, so a steam copy precedes every other, and then the lowest app id
      // wins. With steam 440 and 620 and epic 12, the title is named from steam 440.
      const std::pair<bool, int64_t> order{!steam, app_id};
      if (!c.first_game || order < *c.first_game) {
        c.first_game = order;
        const std::optional<std::string>* store = find_link(links.store_names, platform, app_id);
        // Both the map entry and the stored optional must be set. A metadata row with a null store
        // name yields the game's name.
        c.game_name = store && *store ? **store : game.name;
      }
      if (steam && (!c.min_steam || app_id < *c.min_steam)) c.min_steam = app_id;
      if (epic && (!c.min_epic || app_id < *c.min_epic)) c.min_epic = app_id;
    }
  }
  // Keeps the lowest psn_titles id per title. Its name names the title only when no game links to
  // it.
  for (const auto& [id, psn] : links.psn) {
    Copies& c = copies[psn.title_id];
    if (!c.first_psn || id < *c.first_psn) {
      c.first_psn = id;
      c.psn_name = psn.name;
    }
  }

  auto stmt = db.prepare("SELECT id, name FROM game_titles");
  if (!stmt) return std::unexpected(stmt.error());
  std::unordered_map<int64_t, TitleSummary> titles;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    TitleSummary t;
    READ_OR_RETURN(t.id, read_int64(*stmt, 0));
    READ_OR_RETURN(t.name, read_text(*stmt, 1));
    // A title without linked copies keeps its own game_titles name and the default art. Copies
    // whose title has no game_titles row never reach the output.
    if (auto it = copies.find(t.id); it != copies.end()) {
      const Copies& c = it->second;
      if (c.first_game)
        t.name = c.game_name;
      else if (c.first_psn)
        t.name = c.psn_name;
      // Art prefers the lowest steam app id, then the lowest epic one, then the first psn title.
      if (c.min_steam)
        t.art = ArtRefValue{"steam", *c.min_steam};
      else if (c.min_epic)
        t.art = ArtRefValue{"epic", *c.min_epic};
      else if (c.first_psn)
        t.art = ArtRefValue{"psn", *c.first_psn};
    }
    // The id is copied first, so the key is not read from t after t is moved into the map.
    const int64_t id = t.id;
    titles.insert_or_assign(id, std::move(t));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return titles;
}

}  // namespace

struct SessionTitleResolver::Tables {
  std::unordered_map<int64_t, TitleSummary> titles;
  SessionLinks links;
};

SessionTitleResolver::SessionTitleResolver(std::unique_ptr<Tables> tables) : tables_(std::move(tables)) {}
SessionTitleResolver::SessionTitleResolver(SessionTitleResolver&&) noexcept = default;
SessionTitleResolver& SessionTitleResolver::operator=(SessionTitleResolver&&) noexcept = default;
SessionTitleResolver::~SessionTitleResolver() = default;

// Links load first because the title summaries are derived from them. Both tables then move into
// one heap block that the resolver owns.
AppResult<SessionTitleResolver> SessionTitleResolver::load(Database& db) {
  auto tables = std::make_unique<Tables>();
  auto links = load_session_links(db);
  if (!links) return std::unexpected(links.error());
  auto titles = load_title_summaries(db, *links);
  if (!titles) return std::unexpected(titles.error());
  tables->titles = std::move(*titles);
  tables->links = std::move(*links);
  return SessionTitleResolver(std::move(tables));
}

// The joins of SESSION_JOIN_SQL, resolved in memory from the small library tables.
SessionTitle SessionTitleResolver::resolve(const std::string& platform, int64_t app_id) const {
  const SessionLinks& links = tables_->links;
  const GameLink* game = find_link(links.games, platform, app_id);
  const PsnLink* psn = nullptr;
  // Only a psn session looks up psn_titles, using its app id as that table's id.
  if (platform == "psn") {
    auto it = links.psn.find(app_id);
    if (it != links.psn.end()) psn = &it->second;
  }
  // A game row with a null title_id falls through to the psn link.
  std::optional<int64_t> title_id = game ? game->title_id : std::nullopt;
  if (!title_id && psn) title_id = psn->title_id;
  auto title = title_id ? tables_->titles.find(*title_id) : tables_->titles.end();

  SessionTitle out;
  // A title_id with no game_titles row does not count as a title. out.title_id stays empty and the
  // name falls back below.
  if (title != tables_->titles.end()) {
    out.title_id = *title_id;
    out.name = title->second.name;
    out.art = title->second.art;
    return out;
  }
  // No title row: the session's own name, store name first.
  const std::optional<std::string>* store = find_link(links.store_names, platform, app_id);
  if (store && *store)
    out.name = **store;
  else if (game)
    out.name = game->name;
  else if (psn)
    out.name = psn->name;
  else
    out.own_name = true;
  return out;
}

namespace {

// Reads the rows `stmt` (the columns of kHistoryColumns) yields, cut at `limit` and named.
AppResult<std::vector<SessionHistoryRow>> read_history_rows(Statement& stmt, const SessionTitleResolver& resolver,
                                                            int64_t limit, int64_t expected_rows) {
  std::vector<SessionHistoryRow> rows;
  // A negative expected count reserves nothing.
  rows.reserve(static_cast<size_t>(std::max<int64_t>(expected_rows, 0)));
  auto walked = for_each_row(stmt, [&]() -> AppResult<void> {
    SessionHistoryRow row;
    // These views point into the current result row. Each is copied into `row` before the next
    // step.
    std::string_view own_name, status;
    StoredSpan span;
    READ_OR_RETURN(row.session_id, read_int64(stmt, 0));
    READ_OR_RETURN(row.app_id, read_int64(stmt, 2));
    READ_OR_RETURN(own_name, read_text_view(stmt, 3));
    READ_OR_RETURN(span.started_at, read_int64(stmt, 5));
    READ_OR_RETURN(span.ended_at, read_opt_int64(stmt, 6));
    READ_OR_RETURN(span.last_seen_at, read_int64(stmt, 7));
    READ_OR_RETURN(status, read_text_view(stmt, 8));
    span.active = status == "active";
    // Platform and source are checked even for rows that count nothing, as the joined query would.
    std::string_view platform, source;
    READ_OR_RETURN(platform, read_text_view(stmt, 1));
    READ_OR_RETURN(source, read_text_view(stmt, 4));

    auto end = clamp_session_end(span, limit);
    if (!end) return {};
    row.platform = platform;
    row.source = source;
    row.start = span.started_at;
    row.end = *end;

    SessionTitle title = resolver.resolve(row.platform, row.app_id);
    // Sessions without a title get their negated id as key, so each one stands alone rather than
    // grouping.
    row.title_key = title.title_id ? *title.title_id : -row.session_id;
    row.display_name = title.own_name ? std::string(own_name) : std::move(title.name);
    row.art = std::move(title.art);
    rows.push_back(std::move(row));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return rows;
}

constexpr const char* kHistoryColumns =
    "SELECT id, platform, app_id, game_name, source, started_at, ended_at, last_seen_at, status FROM sessions";

}  // namespace

// The sessions themselves are read by one plain scan; the result equals the joined query's.
AppResult<std::vector<SessionHistoryRow>> load_session_history(Database& db, int64_t limit) {
  auto resolver = SessionTitleResolver::load(db);
  if (!resolver) return std::unexpected(resolver.error());

  auto stmt = db.prepare(kHistoryColumns);
  if (!stmt) return std::unexpected(stmt.error());

  // Sized up front: growing a vector of 100,000 rows costs more than the count.
  auto total = count_sessions(db);
  if (!total) return std::unexpected(total.error());
  auto read = read_history_rows(*stmt, *resolver, limit, *total);
  if (!read) return std::unexpected(read.error());
  std::vector<SessionHistoryRow>& rows = *read;

  // Oldest start first; equal starts keep table order.
  std::vector<std::pair<int64_t, uint32_t>> order(rows.size());
  // Pairing each start with its row index makes ties compare by position, which is what keeps
  // equal starts in table order. Indexes are held as uint32_t.
  for (size_t i = 0; i < rows.size(); ++i) order[i] = {rows[i].start, static_cast<uint32_t>(i)};
  // Input that is already sorted skips both the sort and the permutation.
  if (!std::is_sorted(order.begin(), order.end())) {
    std::sort(order.begin(), order.end());
    // Apply the permutation in place, one cycle at a time.
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i].second == i) continue;
      SessionHistoryRow held = std::move(rows[i]);
      size_t j = i;
      for (;;) {
        // order[j].second is the old index of the row that belongs at j. Resetting it to j marks
        // position j done, so later i skip it. Example with sorted sources [2,0,1], starting at
        // i=0: rows[0] takes row 2, rows[2] takes row 1, and rows[1] takes the held row 0.
        size_t from = order[j].second;
        order[j].second = static_cast<uint32_t>(j);
        if (from == i) {
          rows[j] = std::move(held);
          break;
        }
        rows[j] = std::move(rows[from]);
        j = from;
      }
    }
  }
  // rows refers into `read`, so the explicit move keeps the vector from being copied.
  return std::move(rows);
}

AppResult<std::vector<SessionHistoryRow>> load_session_history_between(Database& db, int64_t limit, int64_t from,
                                                                       int64_t to) {
  // An empty or reversed range yields no rows without touching the database.
  if (from >= to) return std::vector<SessionHistoryRow>();
  auto resolver = SessionTitleResolver::load(db);
  if (!resolver) return std::unexpected(resolver.error());
  auto longest = longest_session_bound(db, limit);
  if (!longest) return std::unexpected(longest.error());
  auto stmt =
      db.prepare(std::string(kHistoryColumns) + " WHERE started_at >= ?1 AND started_at < ?2 ORDER BY started_at, id");
  if (!stmt) return std::unexpected(stmt.error());
  // Starts are read from `from` minus the longest possible session (saturated) up to just before
  // min(to, limit). A session starting earlier has ended before `from`, and one starting at or
  // after the limit never counts. Example: from 1000 with a longest length of 300 reads starts
  // from 700.
  stmt->bind(1, overlap_start_bound(from, *longest)).bind(2, std::min(to, limit));
  // The range's size is unknown, so nothing is reserved.
  auto rows = read_history_rows(*stmt, *resolver, limit, 0);
  if (!rows) return std::unexpected(rows.error());
  // The start range is wider than the overlap. A session from 700 to 900 is read and then dropped
  // here, since it ends at or before 1000.
  std::erase_if(*rows, [&](const SessionHistoryRow& r) { return r.end <= from; });
  return rows;
}
