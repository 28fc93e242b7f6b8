/*
 * Merges two titles or moves one platform entry into a title of its own, each inside a
 * SqlTransaction, so any early return leaves no partial change behind. Small helpers turn database
 * failures into message errors carrying only the database's text. A merge checks both titles,
 * repoints every entry in games and psn_titles, carries the play status over where the target has
 * none and deletes the source. A split reads the entry's title, refuses titles with a single
 * entry, creates or reuses a title keyed by the entry and repoints that entry.
 */
#include "commands/title_merge.h"

#include <fmt/format.h>

#include "db/sql_transaction.h"
#include "db/titles.h"
#include "base/text_util.h"
#include "base/log.h"

namespace {

// Builds a message error from only the text of the database error.
std::unexpected<AppError> db_message(const AppError& e) { return message_error(e.text); }

// Runs a statement with ?1 and ?2 bound; a failure becomes the database's message.
AppResult<void> execute_or_message(Database& db, const char* sql, int64_t p1, int64_t p2) {
  auto stmt = db.prepare(sql);
  if (!stmt) return db_message(stmt.error());
  stmt->bind(1, p1).bind(2, p2);
  if (auto r = stmt->run(); !r) return db_message(r.error());
  return {};
}

// true: the title exists.
AppResult<bool> title_exists(Database& db, int64_t id) {
  // The result is the step result: true when a row came back.
  auto stmt = db.prepare("SELECT 1 FROM game_titles WHERE id = ?1");
  if (!stmt) return db_message(stmt.error());
  stmt->bind(1, id);
  auto row = stmt->step();
  if (!row) return db_message(row.error());
  return *row;
}

struct EntryTitle {
  int64_t title_id = 0;
  std::string name;
};

// PSN entries are found by their row id; other platforms by platform and app_id, and only with a
// title_id set. A failed prepare or step, a missing row or a non-integer title_id all yield
// nullopt, which the caller reports as "not found".
std::optional<EntryTitle> find_entry_title(Database& db, const std::string& platform, int64_t local_id) {
  const bool psn = platform == "psn";
  auto stmt = db.prepare(psn ? "SELECT title_id, name FROM psn_titles WHERE id = ?1"
                             : "SELECT title_id, name FROM games WHERE platform = ?1 AND app_id = ?2 "
                               "AND title_id IS NOT NULL");
  if (!stmt) return std::nullopt;
  if (psn)
    stmt->bind(1, local_id);
  else
    stmt->bind(1, platform).bind(2, local_id);
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  // Also covers a NULL title_id in psn_titles, which the games query already excludes in SQL.
  if (sqlite3_column_type(stmt->handle(), 0) != SQLITE_INTEGER) return std::nullopt;
  return EntryTitle{stmt->int64(0), stmt->text(1)};
}

}  // namespace

AppResult<void> merge_titles(Database& db, int64_t source, int64_t target) {
  // Checked before the transaction opens, so merging a title with itself never touches the
  // database.
  if (source == target) return message_error("Ein Spiel kann nicht mit sich selbst zusammengeführt werden.");
  SqlTransaction tx(db);
  if (auto r = tx.begin(); !r) return db_message(r.error());
  // Source is checked first; a missing source or target gives the same message.
  for (int64_t id : {source, target}) {
    auto exists = title_exists(db, id);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) return message_error("Spiel nicht gefunden.");
  }
  // The entries of both tables move first. Then the target takes the source's play_status only
  // where its own is NULL. This subquery reads the source row, so it must run before the delete
  // below.
  for (const char* sql : {
           "UPDATE games SET title_id = ?2 WHERE title_id = ?1",
           "UPDATE psn_titles SET title_id = ?2 WHERE title_id = ?1",
           "UPDATE game_titles SET play_status = COALESCE(play_status, (SELECT play_status FROM "
           "game_titles WHERE id = ?1)) WHERE id = ?2",
       }) {
    if (auto r = execute_or_message(db, sql, source, target); !r) return std::unexpected(r.error());
  }
  {
    // Deleted last, once no entry refers to it any more.
    auto stmt = db.prepare("DELETE FROM game_titles WHERE id = ?1");
    if (!stmt) return db_message(stmt.error());
    stmt->bind(1, source);
    if (auto r = stmt->run(); !r) return db_message(r.error());
  }
  if (auto r = tx.commit(); !r) return db_message(r.error());
  // Logged only after a successful commit.
  log_info(fmt::format("Spiele zusammengeführt: {} → {}", source, target));
  return {};
}

AppResult<int64_t> split_title_entry(Database& db, const std::string& platform, int64_t local_id, int64_t now) {
  SqlTransaction tx(db);
  if (auto r = tx.begin(); !r) return db_message(r.error());

  auto entry = find_entry_title(db, platform, local_id);
  if (!entry) return message_error("Plattformeintrag nicht gefunden.");

  {
    // Counts the entries of both tables under the entry's current title. A count of one (or no
    // row) is refused, since the entry is already alone in its title.
    auto stmt = db.prepare(
        "SELECT (SELECT COUNT(*) FROM games WHERE title_id = ?1) + (SELECT COUNT(*) FROM psn_titles "
        "WHERE title_id = ?1)");
    if (!stmt) return db_message(stmt.error());
    stmt->bind(1, entry->title_id);
    auto row = stmt->step();
    if (!row) return db_message(row.error());
    if (!*row || stmt->int64(0) <= 1) return message_error("Dieses Spiel hat nur einen Plattformeintrag.");
  }

  // The key names the entry, so splitting it again finds the same title.
  const std::string key = fmt::format("{}#{}:{}", normalize_title_key(entry->name), platform, local_id);
  {
    // On a second split of the same entry the key already exists, and the insert does nothing
    // instead of failing. Because of that, the id is read back by key below rather than taken from
    // the insert.
    auto stmt = db.prepare(
        "INSERT INTO game_titles (name, name_key, created_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(name_key) DO NOTHING");
    if (!stmt) return db_message(stmt.error());
    stmt->bind(1, trim_unicode_space(entry->name)).bind(2, key).bind(3, now);
    if (auto r = stmt->run(); !r) return db_message(r.error());
  }
  int64_t title_id = 0;
  {
    auto stmt = db.prepare("SELECT id FROM game_titles WHERE name_key = ?1");
    if (!stmt) return db_message(stmt.error());
    stmt->bind(1, key);
    auto row = stmt->step();
    if (!row) return db_message(row.error());
    if (!*row) return message_error("Plattformeintrag nicht gefunden.");
    title_id = stmt->int64(0);
  }
  {
    // Repoints the same row that find_entry_title read, by the same key columns.
    const bool psn = platform == "psn";
    auto stmt = db.prepare(psn ? "UPDATE psn_titles SET title_id = ?1 WHERE id = ?2"
                               : "UPDATE games SET title_id = ?1 WHERE platform = ?2 AND app_id = ?3");
    if (!stmt) return db_message(stmt.error());
    if (psn)
      stmt->bind(1, title_id).bind(2, local_id);
    else
      stmt->bind(1, title_id).bind(2, platform).bind(3, local_id);
    if (auto r = stmt->run(); !r) return db_message(r.error());
  }
  if (auto r = tx.commit(); !r) return db_message(r.error());
  log_info(fmt::format("Plattform-Eintrag getrennt: {} {} → Spiel {}", platform, local_id, title_id));
  // This may be a title made by an earlier split of the same entry.
  return title_id;
}
