#include "analytics/play_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "db/column_read.h"
#include "db/play_spans.h"
#include "db/session_history.h"

namespace {

// Texts that repeat on every row (platform keys, sources) as small numbers.
class Interner {
 public:
  Interner(std::deque<std::string>& names) : names_(names) {}
  uint32_t number(std::string_view text) {
    if (last_ < names_.size() && names_[last_] == text) return last_;
    auto it = numbers_.find(text);
    if (it == numbers_.end()) {
      names_.emplace_back(text);
      it = numbers_.emplace(names_.back(), static_cast<uint32_t>(names_.size() - 1)).first;
    }
    last_ = it->second;
    return last_;
  }

 private:
  std::deque<std::string>& names_;  // a deque keeps the texts in place, so the views stay valid
  std::unordered_map<std::string_view, uint32_t> numbers_;
  uint32_t last_ = UINT32_MAX;
};

struct GameKey {
  uint32_t platform;
  int64_t app_id;
  bool operator==(const GameKey&) const = default;
};
struct GameKeyHash {
  size_t operator()(const GameKey& k) const { return std::hash<int64_t>()(k.app_id) * 31 + k.platform; }
};

// What one (platform, app id) resolves to: a title's slot, or a name of its own for each session.
struct Naming {
  std::optional<uint32_t> slot;
  std::string name;
  bool own_name = false;
};

// clamp_session_end in SQL: the effective end of a session at the limit ?1.
// Running sessions by their id (RUNNING_SESSION_SQL), so the start index holds every column.
const std::string& effective_end_sql() {
  static const std::string sql = std::string("(CASE WHEN ") + RUNNING_SESSION_SQL +
                                 " OR COALESCE(ended_at, last_seen_at) >= ?1 THEN ?1"
                                 " ELSE COALESCE(ended_at, last_seen_at) END)";
  return sql;
}

}  // namespace

AppResult<void> scan_play_rows(Database& db, int64_t limit, PlayCatalog& catalog,
                               const std::function<void(const PlayRow&)>& visit) {
  return scan_play_rows_starting(db, limit, std::nullopt, catalog, visit);
}

AppResult<void> scan_play_rows_starting(Database& db, int64_t limit, std::optional<std::pair<int64_t, int64_t>> starts,
                                        PlayCatalog& catalog, const std::function<void(const PlayRow&)>& visit) {
  auto resolver = SessionTitleResolver::load(db);
  if (!resolver) return std::unexpected(resolver.error());
  return scan_play_rows_starting(db, limit, starts, *resolver, catalog, visit);
}

AppResult<void> scan_play_rows_starting(Database& db, int64_t limit, std::optional<std::pair<int64_t, int64_t>> starts,
                                        const SessionTitleResolver& resolver, PlayCatalog& catalog,
                                        const std::function<void(const PlayRow&)>& visit) {
  // Every session with its effective end, by a plain scan of the table in table order: the start
  // index holds every column read here, and without the order the planner would walk it instead.
  // A few starts are read through the start index (it holds them too) and sorted back into table
  // order here, as small rows.
  std::string sql = "SELECT id, platform, app_id, source, started_at, " + effective_end_sql() + " FROM sessions";
  sql += starts ? " WHERE started_at >= ?2 AND started_at < ?3" : " ORDER BY id";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, limit);
  if (starts) stmt->bind(2, starts->first).bind(3, starts->second);
  // A session's own name is read only when nothing in the library names it.
  auto own_name = db.prepare("SELECT game_name FROM sessions WHERE id = ?1");
  if (!own_name) return std::unexpected(own_name.error());
  auto read_own_name = [&](int64_t id) -> AppResult<std::string> {
    own_name->reset();
    own_name->bind(1, id);
    auto more = own_name->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::string();
    return read_text(*own_name, 0);
  };

  Interner platforms(catalog.platforms), sources(catalog.sources);
  std::unordered_map<GameKey, Naming, GameKeyHash> namings;
  std::unordered_map<int64_t, uint32_t> title_slots;
  auto naming_of = [&](uint32_t platform, int64_t app_id) -> const Naming& {
    auto [it, fresh] = namings.try_emplace(GameKey{platform, app_id});
    if (!fresh) return it->second;
    SessionTitle t = resolver.resolve(catalog.platforms[platform], app_id);
    Naming& n = it->second;
    if (t.title_id) {
      auto [slot, added] = title_slots.try_emplace(*t.title_id, static_cast<uint32_t>(catalog.titles.size()));
      if (added) catalog.titles.push_back(PlayTitle{*t.title_id, std::move(t.name), std::move(t.art)});
      n.slot = slot->second;
    } else {
      n.name = std::move(t.name);
      n.own_name = t.own_name;
    }
    return n;
  };

  std::vector<PlayRow> held;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    PlayRow row;
    std::string_view platform, source;
    READ_OR_RETURN(row.session_id, read_int64(*stmt, 0));
    READ_OR_RETURN(platform, read_text_view(*stmt, 1));
    READ_OR_RETURN(row.app_id, read_int64(*stmt, 2));
    READ_OR_RETURN(source, read_text_view(*stmt, 3));
    READ_OR_RETURN(row.start, read_int64(*stmt, 4));
    READ_OR_RETURN(row.end, read_int64(*stmt, 5));
    if (row.start <= 0 || row.start >= limit || row.end <= row.start) return {};
    row.platform = platforms.number(platform);
    row.source = sources.number(source);
    if (catalog.source_kinds.size() < catalog.sources.size()) catalog.source_kinds.push_back(source_kind(source));

    const Naming& naming = naming_of(row.platform, row.app_id);
    if (naming.slot) {
      row.title = *naming.slot;
    } else {
      std::string name = naming.name;
      if (naming.own_name) READ_OR_RETURN(name, read_own_name(row.session_id));
      row.title = static_cast<uint32_t>(catalog.titles.size());
      catalog.titles.push_back(PlayTitle{-row.session_id, std::move(name), std::nullopt});
    }
    if (starts)
      held.push_back(row);
    else
      visit(row);
    return {};
  });
  if (!walked) return walked;
  std::sort(held.begin(), held.end(), [](const PlayRow& a, const PlayRow& b) { return a.session_id < b.session_id; });
  for (const PlayRow& row : held) visit(row);
  return {};
}

AppResult<std::optional<int64_t>> earliest_play_start(Database& db, int64_t limit) {
  auto stmt = db.prepare("SELECT started_at FROM sessions WHERE started_at > 0 AND started_at < ?1 AND " +
                         effective_end_sql() + " > started_at ORDER BY started_at LIMIT 1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, limit);
  auto more = stmt->step();
  if (!more) return std::unexpected(more.error());
  if (!*more) return std::optional<int64_t>();
  return std::optional<int64_t>(stmt->int64(0));
}
