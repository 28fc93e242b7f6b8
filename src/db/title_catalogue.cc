/*
 * Builds the game catalogue: one GameEntry per listed title, with its library and PlayStation
 * copies, play totals, install status and store data, sorted by last play and then folded name.
 * Play per copy comes either from a session history (aggregate_history) or from kept per-copy
 * totals (aggregate_kept_totals). Both produce the same map keyed by platform and app id, which
 * build_catalogue folds into the titles read from game_titles, games and psn_titles. For
 * PlayStation copies with an imported account total, only play after the import counts, because
 * the imported seconds are added separately. list_games(db, now) and load_title_entry do their
 * reads inside one transaction when none is open.
 */
#include "db/title_catalogue.h"

#include <algorithm>
#include <functional>
#include <set>
#include <map>
#include <unordered_map>

#include "db/column_read.h"
#include "db/copy_play_totals.h"
#include "db/sql_transaction.h"
#include "db/session_records.h"
#include "base/text_util.h"

namespace {

// Any other platform, PlayStation included, ranks after Steam and Epic.
int platform_rank(const std::string& platform) {
  if (platform == "steam") return 0;
  if (platform == "epic") return 1;
  return 2;
}

// -1 means no status, and sum_copies never lets such a copy set the title's status. A status text
// other than the three known ones ranks 0 but can still set it.
int install_rank(const std::optional<std::string>& status) {
  if (!status) return -1;
  if (*status == "installed") return 3;
  if (*status == "incomplete") return 2;
  if (*status == "uninstalled") return 1;
  return 0;
}

// Titles compare by last play, then by folded name; keys are folded once per title.
bool title_before(const GameEntry& a, const std::string& a_key, const GameEntry& b, const std::string& b_key) {
  // Both played: the later play comes first. Only one played: that one comes first. Neither
  // played, or equal times: folded names in ascending order. Example: A and B both at 100, named
  // "b" and "a", puts B first.
  if (a.last_played_at && b.last_played_at) {
    if (*a.last_played_at != *b.last_played_at) return *a.last_played_at > *b.last_played_at;
  } else if (a.last_played_at || b.last_played_at) {
    return a.last_played_at.has_value();
  }
  return a_key < b_key;
}

struct CopyKey {
  std::string platform;
  int64_t app_id;
  bool operator==(const CopyKey&) const = default;
};
struct CopyKeyHash {
  // The app id's hash is multiplied before the xor, so it spreads over the bits instead of lining
  // up with the platform string's hash.
  size_t operator()(const CopyKey& k) const {
    return std::hash<std::string>()(k.platform) ^ (std::hash<int64_t>()(k.app_id) * 0x9e3779b97f4a7c15ULL);
  }
};

// session_seconds is the whole cut length of the copy's sessions. counted_seconds is the part that
// adds to the title's totals; for an imported PlayStation copy, that is play after the import.
// manual_seconds is the counted time from manual sessions, so it is contained in counted_seconds.
struct CopyAggregate {
  int64_t session_seconds = 0;
  int64_t counted_seconds = 0;
  int64_t manual_seconds = 0;
  int64_t count = 0;
  std::optional<int64_t> latest_start;
};

struct StoreData {
  std::optional<std::string> developers, publishers, release_date, short_description;
  // Lets read_library_copies tell whether a title has store data yet.
  bool empty() const { return !developers && !publishers && !release_date && !short_description; }
};

struct TitleAcc {
  GameEntry entry;
  StoreData store;
};

// An empty value never replaces the slot, and an equal value leaves it as is.
void keep_latest(std::optional<int64_t>& slot, std::optional<int64_t> value) {
  if (value && (!slot || *value > *slot)) slot = value;
}

}  // namespace

// A missing or unknown category gives no device; order_platforms puts copies without a device
// before those with one.
std::optional<std::string> psn_category_device(const std::optional<std::string>& category) {
  if (!category) return std::nullopt;
  if (*category == "ps4_game") return "PS4";
  if (*category == "ps5_native_game") return "PS5";
  if (*category == "pspc_game") return "PC";
  return std::nullopt;
}

bool order_platforms(const PlatformEntry& a, const PlatformEntry& b) {
  int ra = platform_rank(a.platform), rb = platform_rank(b.platform);
  if (ra != rb) return ra < rb;
  // Within one platform rank, no device sorts before any device, then device names ascend. Full
  // ties compare equal, so stable_sort keeps the read order.
  if (a.device.has_value() != b.device.has_value()) return !a.device.has_value();
  if (a.device && b.device) return *a.device < *b.device;
  return false;
}

bool order_titles(const GameEntry& a, const GameEntry& b) {
  // Folds both names on each comparison; order_listed instead folds each name once.
  return title_before(a, utf8_lower(a.name), b, utf8_lower(b.name));
}

namespace {

using CopyAggregates = std::unordered_map<CopyKey, CopyAggregate, CopyKeyHash>;

using ImportIndex = std::unordered_map<int64_t, const ImportedTotal*>;

ImportIndex index_imports(const std::vector<ImportedTotal>& imports) {
  ImportIndex import_by_id;
  // A later import with the same PlayStation title id replaces an earlier one.
  for (const auto& t : imports) import_by_id.insert_or_assign(t.psn_title_id, &t);
  return import_by_id;
}

// Session aggregates per copy, walking the history.
CopyAggregates aggregate_history(const std::vector<SessionHistoryRow>& history, const ImportIndex& import_by_id) {
  CopyAggregates aggregates;
  aggregates.reserve(4096);
  for (const auto& row : history) {
    int64_t length = row.end - row.start;
    int64_t counted = length;
    if (row.platform == "psn") {
      auto it = import_by_id.find(row.app_id);
      if (it != import_by_id.end()) {
        // The account's lifetime total already holds the time before the import.
        counted = row.end - std::max(row.start, it->second->imported_at);
        if (counted < 1) counted = 0;
      }
    }
    auto& agg = aggregates[CopyKey{row.platform, row.app_id}];
    agg.session_seconds += length;
    agg.counted_seconds += counted;
    // Manual time is taken after the import cut, so it stays a part of counted_seconds.
    if (row.source == "manual") agg.manual_seconds += counted;
    agg.count += 1;
    keep_latest(agg.latest_start, row.start);
  }
  return aggregates;
}

// The same aggregates from the kept per-copy totals; only the PlayStation copies with an import
// read their sessions after the import, the time before it being in the account's total.
using CopyFilter = std::function<bool(const std::string& platform, int64_t app_id)>;

AppResult<CopyAggregates> aggregate_kept_totals(Database& db, int64_t limit, const ImportIndex& import_by_id,
                                                const CopyFilter& wanted = {}) {
  auto totals = load_copy_play_totals(db, limit);
  if (!totals) return std::unexpected(totals.error());
  std::optional<std::unordered_map<int64_t, PlayAfterImport>> after_imports;
  CopyAggregates aggregates;
  aggregates.reserve(totals->size());
  for (auto& t : *totals) {
    // Copies outside the filter are skipped before any import lookup or map insertion.
    if (wanted && !wanted(t.platform, t.app_id)) continue;
    CopyAggregate agg;
    agg.session_seconds = t.seconds;
    // A kept total starts as fully counted; only an imported PlayStation copy has its counted and
    // manual seconds replaced below.
    agg.counted_seconds = t.seconds;
    agg.manual_seconds = t.manual_seconds;
    agg.count = t.sessions;
    agg.latest_start = t.latest_start;
    if (t.platform == "psn" && import_by_id.contains(t.app_id)) {
      // Every imported title's play after its import in one read, on the first one met.
      if (!after_imports) {
        auto read = load_play_after_imports(db, limit);
        if (!read) return std::unexpected(read.error());
        after_imports = std::move(*read);
      }
      const auto after = after_imports->find(t.app_id);
      // A copy with no play recorded after its import counts zero.
      const PlayAfterImport play = after == after_imports->end() ? PlayAfterImport{} : after->second;
      // Example: 300 live + 0 estimated + 60 manual gives counted 360 with manual 60, while
      // session_seconds keeps the whole kept total.
      agg.counted_seconds = play.live_seconds + play.estimated_seconds + play.manual_seconds;
      agg.manual_seconds = play.manual_seconds;
    }
    // The platform string is moved, since `t` is not read again.
    aggregates.insert_or_assign(CopyKey{std::move(t.platform), t.app_id}, agg);
  }
  return aggregates;
}

// The titles in query order, each found by its id.
struct TitleTable {
  // find returns a pointer into titles, so titles must not grow once copies are being attached;
  // read_titles alone appends to it.
  std::vector<TitleAcc> titles;
  std::unordered_map<int64_t, size_t> index;

  TitleAcc* find(int64_t title_id) {
    auto it = index.find(title_id);
    return it == index.end() ? nullptr : &titles[it->second];
  }
};

// One row of the library copies: the copy, its title and its store data.
struct LibraryCopyRow {
  int64_t title_id = 0;
  PlatformEntry copy;
  StoreData store;
};

// One row of the PlayStation copies.
struct PsnCopyRow {
  int64_t title_id = 0;
  PlatformEntry copy;
};

// What a title's copies say about its listing and install status.
struct CopyFlags {
  bool any_installed = false, any_incomplete = false, any_psn = false;
  int best_rank = -1;
};

// The listed titles, each with its name folded once for the order.
struct ListedTitles {
  std::vector<GameEntry> entries;
  std::vector<std::string> keys;
};

AppResult<TitleTable> read_titles(Database& db, std::optional<int64_t> only_title) {
  TitleTable table;
  // play_status is column 4, right after the four summary columns that read_title_summary reads.
  auto stmt = db.prepare(title_summary_sql(", t.play_status") + (only_title ? " WHERE t.id = ?1" : ""));
  if (!stmt) return std::unexpected(stmt.error());
  if (only_title) stmt->bind(1, *only_title);
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    auto title = read_title_summary(*stmt);
    if (!title) return std::unexpected(title.error());
    TitleAcc acc;
    acc.entry.title_id = title->id;
    acc.entry.name = std::move(title->name);
    acc.entry.art = std::move(title->art);
    READ_OR_RETURN(acc.entry.play_status, read_opt_text(*stmt, 4));
    // The index records size() before the push, which is the new entry's position.
    table.index.insert_or_assign(acc.entry.title_id, table.titles.size());
    table.titles.push_back(std::move(acc));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return table;
}

AppResult<void> read_library_copy(const Statement& stmt, LibraryCopyRow& row) {
  bool installed = false;
  uint32_t state_flags = 0;
  int64_t size = 0;
  std::optional<std::string> external_id;
  PlatformEntry& e = row.copy;
  READ_OR_RETURN(row.title_id, read_int64(stmt, 0));
  READ_OR_RETURN(e.local_id, read_int64(stmt, 1));
  READ_OR_RETURN(e.manifest_name, read_text(stmt, 2));
  READ_OR_RETURN(e.install_path, read_opt_text(stmt, 3));
  READ_OR_RETURN(e.library_path, read_opt_text(stmt, 4));
  READ_OR_RETURN(installed, read_bool(stmt, 5));
  READ_OR_RETURN(state_flags, read_uint32(stmt, 6));
  READ_OR_RETURN(e.ignored, read_bool(stmt, 7));
  READ_OR_RETURN(size, read_int64(stmt, 8));
  READ_OR_RETURN(row.store.developers, read_opt_text(stmt, 9));
  READ_OR_RETURN(row.store.publishers, read_opt_text(stmt, 10));
  READ_OR_RETURN(row.store.release_date, read_opt_text(stmt, 11));
  READ_OR_RETURN(row.store.short_description, read_opt_text(stmt, 12));
  READ_OR_RETURN(e.platform, read_text(stmt, 13));
  READ_OR_RETURN(external_id, read_opt_text(stmt, 14));
  // A copy without external_id uses its app id as text; for example, 730 gives "730".
  e.external_id = external_id ? *external_id : std::to_string(e.local_id);
  e.device = "PC";
  // An installed copy counts as complete only when bit value 4 of state_flags is set. Example:
  // flags 6 gives "installed", flags 2 gives "incomplete".
  if (installed)
    e.install_status = (state_flags & 4u) ? "installed" : "incomplete";
  else
    e.install_status = "uninstalled";
  // A stored size of zero or below becomes 0, so the unsigned cast never wraps.
  e.size_on_disk = size > 0 ? static_cast<uint64_t>(size) : 0;
  return {};
}

// Library copies with their store data, added to their titles.
AppResult<void> read_library_copies(Database& db, std::optional<int64_t> only_title, TitleTable& table) {
  auto stmt = db.prepare(
      "SELECT g.title_id, g.app_id, g.name, g.install_path, g.library_path, g.installed, g.state_flags,"
      " g.ignored, g.size_on_disk, m.developers, m.publishers, m.release_date, m.short_description,"
      " g.platform, g.external_id"
      " FROM games g LEFT JOIN game_metadata m ON m.platform = g.platform AND m.app_id = g.app_id"
      " WHERE g.title_id IS NOT NULL" +
      std::string(only_title ? " AND g.title_id = ?1" : ""));
  if (!stmt) return std::unexpected(stmt.error());
  if (only_title) stmt->bind(1, *only_title);
  return for_each_row(*stmt, [&]() -> AppResult<void> {
    LibraryCopyRow row;
    if (auto read = read_library_copy(*stmt, row); !read) return read;
    TitleAcc* acc = table.find(row.title_id);
    // A copy whose title id has no row read by read_titles is dropped.
    if (!acc) return {};
    // Store data from a Steam copy replaces whatever is there, so the last Steam copy read wins. A
    // non-Steam copy only fills a title that still has no store data.
    if (row.copy.platform == "steam" || acc->store.empty()) acc->store = std::move(row.store);
    acc->entry.platforms.push_back(std::move(row.copy));
    return {};
  });
}

AppResult<void> read_psn_copy(const Statement& stmt, PsnCopyRow& row) {
  std::optional<std::string> category;
  PlatformEntry& e = row.copy;
  e.platform = "psn";
  READ_OR_RETURN(row.title_id, read_int64(stmt, 0));
  READ_OR_RETURN(e.local_id, read_int64(stmt, 1));
  READ_OR_RETURN(e.external_id, read_text(stmt, 2));
  READ_OR_RETURN(category, read_opt_text(stmt, 3));
  READ_OR_RETURN(e.play_count, read_opt_int64(stmt, 4));
  // The account's imported play time, kept apart from the session-based time; sum_copies adds it
  // only when imported_at is set.
  READ_OR_RETURN(e.imported_seconds, read_opt_int64(stmt, 5));
  READ_OR_RETURN(e.imported_at, read_opt_int64(stmt, 6));
  READ_OR_RETURN(e.first_played_at, read_opt_int64(stmt, 7));
  READ_OR_RETURN(e.last_played_at, read_opt_int64(stmt, 8));
  READ_OR_RETURN(e.trophy_progress, read_opt_int64(stmt, 9));
  READ_OR_RETURN(e.trophies_earned, read_opt_int64(stmt, 10));
  READ_OR_RETURN(e.trophies_defined, read_opt_int64(stmt, 11));
  e.device = psn_category_device(category);
  return {};
}

// PlayStation copies, added to their titles.
AppResult<void> read_psn_copies(Database& db, std::optional<int64_t> only_title, TitleTable& table) {
  auto stmt = db.prepare(
      "SELECT title_id, id, np_title_id, category, play_count, play_duration_seconds, imported_at,"
      " first_played_at, last_played_at, trophy_progress, trophies_earned, trophies_defined FROM psn_titles" +
      std::string(only_title ? " WHERE title_id = ?1" : ""));
  if (!stmt) return std::unexpected(stmt.error());
  if (only_title) stmt->bind(1, *only_title);
  // Rows are attached in query order, and the platform order is applied later by list_titles.
  return for_each_row(*stmt, [&]() -> AppResult<void> {
    PsnCopyRow row;
    if (auto read = read_psn_copy(*stmt, row); !read) return read;
    TitleAcc* acc = table.find(row.title_id);
    if (!acc) return {};
    acc->entry.platforms.push_back(std::move(row.copy));
    return {};
  });
}

// Adds each copy's play to the title's totals and picks the title's install status.
CopyFlags sum_copies(GameEntry& g, const CopyAggregates& aggregates) {
  CopyFlags flags;
  for (PlatformEntry& copy : g.platforms) {
    bool is_psn = copy.platform == "psn";
    // PlayStation copies carry their psn_titles id as local_id, which is the app_id of PlayStation
    // sessions and totals, so both aggregate sources match them.
    auto agg_it = aggregates.find(CopyKey{copy.platform, copy.local_id});
    if (agg_it != aggregates.end()) {
      const CopyAggregate& agg = agg_it->second;
      copy.session_seconds = agg.session_seconds;
      copy.session_count = agg.count;
      g.session_count += agg.count;
      g.manual_seconds += agg.manual_seconds;
      (is_psn ? g.estimated_seconds : g.live_seconds) += agg.counted_seconds - agg.manual_seconds;
      keep_latest(g.last_played_at, agg.latest_start);
    }
    // An imported account total counts only when its import time is known, and a negative total
    // adds 0.
    if (is_psn && copy.imported_seconds && copy.imported_at)
      g.imported_seconds += std::max<int64_t>(0, *copy.imported_seconds);
    // A PlayStation copy's own last-played time can also set the title's last play.
    keep_latest(g.last_played_at, copy.last_played_at);

    flags.any_psn = flags.any_psn || is_psn;
    flags.any_installed = flags.any_installed || copy.install_status == "installed";
    flags.any_incomplete = flags.any_incomplete || copy.install_status == "incomplete";
    // Any non-PlayStation copy that is ignored marks the whole title as ignored.
    if (!is_psn && copy.ignored) g.ignored = true;
    int rank = install_rank(copy.install_status);
    // Using >= lets a later copy of equal rank set the status, so among several unknown status
    // texts the last one read wins.
    if (rank >= 0 && rank >= flags.best_rank) {
      flags.best_rank = rank;
      g.install_status = *copy.install_status;
    }
  }
  return flags;
}

// The titles the catalogue lists, with their totals, status, store data and copy order.
ListedTitles list_titles(std::vector<TitleAcc>& titles, const CopyAggregates& aggregates) {
  ListedTitles listed;
  listed.entries.reserve(titles.size());
  for (TitleAcc& acc : titles) {
    GameEntry& g = acc.entry;
    const CopyFlags flags = sum_copies(g, aggregates);
    // A title is listed only when a copy is installed or incomplete, it has sessions, or it has a
    // PlayStation copy. Library titles whose copies are all uninstalled and that have no sessions
    // are left out.
    if (!(flags.any_installed || g.session_count > 0 || flags.any_psn || flags.any_incomplete)) continue;
    // When no copy had a status, the title is shown as "console".
    if (flags.best_rank < 0) g.install_status = "console";
    std::stable_sort(g.platforms.begin(), g.platforms.end(), order_platforms);
    g.developers = std::move(acc.store.developers);
    g.publishers = std::move(acc.store.publishers);
    g.release_date = std::move(acc.store.release_date);
    g.short_description = std::move(acc.store.short_description);
    // Imported seconds are added on top of live, estimated and manual time, because the import cut
    // kept the time before the import out of the first three.
    g.total_seconds = g.live_seconds + g.estimated_seconds + g.manual_seconds + g.imported_seconds;
    listed.keys.push_back(utf8_lower(g.name));
    listed.entries.push_back(std::move(g));
  }
  return listed;
}

// Title order, with names folded once.
std::vector<GameEntry> order_listed(ListedTitles& listed) {
  // Sorts indices instead of entries so each folded key stays paired with its entry; stable_sort
  // keeps read order on exact ties.
  std::vector<size_t> order(listed.entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto& entries = listed.entries;
  const auto& keys = listed.keys;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return title_before(entries[a], keys[a], entries[b], keys[b]); });
  std::vector<GameEntry> out;
  out.reserve(entries.size());
  for (size_t i : order) out.push_back(std::move(listed.entries[i]));
  return out;
}

// The sorted catalogue, or with `only_title` that title's entry alone (when listed).
AppResult<std::vector<GameEntry>> build_catalogue(Database& db, const CopyAggregates& aggregates,
                                                  std::optional<int64_t> only_title = std::nullopt) {
  // Titles are read first, so that the two copy reads can find their titles through the index.
  auto table = read_titles(db, only_title);
  if (!table) return std::unexpected(table.error());
  if (auto read = read_library_copies(db, only_title, *table); !read) return std::unexpected(read.error());
  if (auto read = read_psn_copies(db, only_title, *table); !read) return std::unexpected(read.error());
  ListedTitles listed = list_titles(table->titles, aggregates);
  return order_listed(listed);
}

}  // namespace

AppResult<std::vector<GameEntry>> load_title_catalogue(Database& db, const std::vector<SessionHistoryRow>& history,
                                                       const std::vector<ImportedTotal>& imports) {
  // The import index is built from `imports` before the history is aggregated, because the import
  // cut needs it.
  return build_catalogue(db, aggregate_history(history, index_imports(imports)));
}

AppResult<std::vector<GameEntry>> list_games(Database& db, int64_t now) {
  // One snapshot, so the kept totals, the cut sessions and the library agree.
  SqlTransaction snapshot(db);
  // Begins a transaction only when none is open. It is never committed, so its destructor rolls it
  // back on every return; inside a caller's transaction, nothing is begun or rolled back here.
  if (sqlite3_get_autocommit(db.handle()))
    if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());
  const ImportIndex import_by_id = index_imports(*imports);
  auto kept = aggregate_kept_totals(db, now, import_by_id);
  if (!kept) return std::unexpected(kept.error());
  return build_catalogue(db, *kept);
}

AppResult<std::optional<GameEntry>> load_title_entry(Database& db, int64_t title_id, int64_t now) {
  SqlTransaction snapshot(db);
  if (sqlite3_get_autocommit(db.handle()))
    if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());
  const ImportIndex import_by_id = index_imports(*imports);

  // The title's copies, through the title indexes.
  std::set<std::pair<std::string, int64_t>> copies;
  {
    // ?1 appears in both halves of the UNION ALL and is bound once. The set removes duplicate
    // copies.
    auto stmt = db.prepare(
        "SELECT platform, app_id FROM games WHERE title_id = ?1 UNION ALL SELECT 'psn', id FROM psn_titles"
        " WHERE title_id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, title_id);
    auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
      std::string platform;
      int64_t app_id = 0;
      READ_OR_RETURN(platform, read_text(*stmt, 0));
      READ_OR_RETURN(app_id, read_int64(*stmt, 1));
      copies.emplace(std::move(platform), app_id);
      return {};
    });
    if (!walked) return std::unexpected(walked.error());
  }
  // Limits the kept totals to this title's copies.
  const CopyFilter wanted = [&](const std::string& platform, int64_t app_id) {
    return copies.contains(std::make_pair(platform, app_id));
  };
  auto kept = aggregate_kept_totals(db, now, import_by_id, wanted);
  if (!kept) return std::unexpected(kept.error());
  auto entry = build_catalogue(db, *kept, title_id);
  if (!entry) return std::unexpected(entry.error());
  // Empty when the title does not exist or fails the listing rule in list_titles.
  if (entry->empty()) return std::optional<GameEntry>();
  return std::optional<GameEntry>(std::move(entry->front()));
}

AppResult<std::vector<GameEntry>> list_games(Database& db, const std::vector<SessionHistoryRow>& history) {
  // Reads the imports without opening a transaction of its own, then aggregates the caller's
  // history.
  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());
  return load_title_catalogue(db, history, *imports);
}
