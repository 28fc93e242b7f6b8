/*
 * Writes one platform's scan into table games inside a single transaction. upsert_library_games
 * opens the transaction, then write_rows marks the platform's stored rows not installed and
 * upserts each found game. Any failure rolls back and returns that error; titles are assigned only
 * after the commit.
 */
#include "library/library_store.h"

#include <algorithm>

#include "db/titles.h"

namespace {
// Only a new row sets first_seen_at and ignored. The conflict branch leaves both untouched, and
// COALESCE keeps a stored external_id when NULL is bound.
constexpr std::string_view kUpsertSql =
    "INSERT INTO games (platform, app_id, name, install_dir, install_path, library_path, state_flags, installed, "
    "size_on_disk, ignored, first_seen_at, updated_at, external_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9, ?10, ?10, ?11) "
    "ON CONFLICT(platform, app_id) DO UPDATE SET "
    "name = excluded.name, install_dir = excluded.install_dir, "
    "install_path = excluded.install_path, library_path = excluded.library_path, "
    "state_flags = excluded.state_flags, installed = 1, "
    "size_on_disk = excluded.size_on_disk, updated_at = excluded.updated_at, "
    "external_id = COALESCE(excluded.external_id, external_id)";

AppResult<void> write_rows(Database& db, std::string_view platform, const std::vector<LibraryGame>& games,
                           const std::vector<std::string>* external_ids, int64_t now) {
  // This must run before the upserts, which set installed back to 1 only for found games, so a
  // game missing from this scan stays at 0.
  auto mark = db.prepare("UPDATE games SET installed = 0 WHERE platform = ?1");
  if (!mark) return std::unexpected(mark.error());
  mark->bind(1, platform);
  if (auto r = mark->run(); !r) return r;

  auto insert = db.prepare(kUpsertSql);
  if (!insert) return std::unexpected(insert.error());
  for (size_t i = 0; i < games.size(); ++i) {
    const LibraryGame& g = games[i];
    // This only takes effect for a newly inserted row.
    bool default_ignored = platform == "steam" &&
                           std::ranges::find(kDefaultIgnoredSteamApps, g.app_id) != std::end(kDefaultIgnoredSteamApps);
    insert->reset();
    insert->bind(1, platform)
        .bind(2, g.app_id)
        .bind(3, g.name)
        .bind(4, g.install_dir)
        .bind(5, g.install_path)
        .bind(6, g.library_path)
        .bind(7, g.state_flags)
        // The column is signed 64-bit; the same 64 bits are stored.
        .bind(8, static_cast<int64_t>(g.size_on_disk))
        .bind(9, default_ignored ? 1 : 0)
        .bind(10, now);
    // Both branches bind ?11, so no earlier row's id is reused. With 3 games and 2 ids, game 3
    // binds NULL and keeps its stored id.
    if (external_ids && i < external_ids->size())
      insert->bind(11, (*external_ids)[i]);
    else
      insert->bind_null(11);
    if (auto r = insert->run(); !r) return r;
  }
  return {};
}
}  // namespace

AppResult<void> upsert_library_games(Database& db, std::string_view platform, const std::vector<LibraryGame>& games,
                                     const std::vector<std::string>* external_ids, int64_t now) {
  if (auto r = db.exec("BEGIN DEFERRED"); !r) return r;
  // The ROLLBACK result is ignored so the caller sees the first error.
  if (auto r = write_rows(db, platform, games, external_ids, now); !r) {
    (void)db.exec("ROLLBACK");
    return r;
  }
  if (auto r = db.exec("COMMIT"); !r) {
    (void)db.exec("ROLLBACK");
    return r;
  }
  // This runs after the commit, so its error is returned although the rows are already stored.
  return assign_missing_titles(db);
}
