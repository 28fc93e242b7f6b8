/*
 * Reads and writes the clips table through prepared statements, and builds the app-level commands
 * on top of it: listing with pruning of rows whose video is missing, deleting a clip together with
 * trashing its video, and revealing it in the file manager. Every row read goes through one column
 * list and one mapper, which checks each column's storage type before reading it. The app-level
 * functions look up AppState first and fail with a message when it is absent. Their database work
 * runs inside with_db callbacks, and the delete opens its own immediate transaction.
 */
#include "clips/clip_library.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/asset_scope.h"
#include "clips/clips_state.h"
#include "db/sql_transaction.h"
#include "platform/desktop.h"

namespace {

// map_clip_row reads by position in this order, 0 being id and 11 height, so a change here must be
// mirrored there; app_id is written by insert_clip_row but is not listed, so a ClipRecord never
// carries it.
constexpr const char* kColumns =
    "id, file_path, thumb_path, game_name, title_id, platform, session_id, created_at, duration_seconds, "
    "size_bytes, width, height";

bool column_is(const Statement& s, int col, int type) { return sqlite3_column_type(s.handle(), col) == type; }

// Maps the current row of a statement; call it only after step reported a row.
AppResult<ClipRecord> map_clip_row(const Statement& s) {
  // NULL is allowed only where the column is optional; any other type mismatch is an error.
  auto check = [&](int col, int type, bool nullable) {
    // An INTEGER also passes where a FLOAT is expected, so a duration stored as 12 is read as 12.0
    // by real(8).
    return column_is(s, col, type) || (nullable && s.is_null(col)) ||
           (type == SQLITE_FLOAT && column_is(s, col, SQLITE_INTEGER));
  };
  const bool ok = check(0, SQLITE_INTEGER, false) && check(1, SQLITE_TEXT, false) && check(2, SQLITE_TEXT, true) &&
                  check(3, SQLITE_TEXT, true) && check(4, SQLITE_INTEGER, true) && check(5, SQLITE_TEXT, true) &&
                  check(6, SQLITE_INTEGER, true) && check(7, SQLITE_INTEGER, false) && check(8, SQLITE_FLOAT, false) &&
                  check(9, SQLITE_INTEGER, false) && check(10, SQLITE_INTEGER, true) && check(11, SQLITE_INTEGER, true);
  // One bad column fails the whole row, and in list_clip_rows the whole listing, instead of
  // skipping that row.
  if (!ok) return db_error("Invalid column type in table clips");
  ClipRecord r;
  r.id = s.int64(0);
  r.file_path = s.text(1);
  r.thumb_path = s.opt_text(2);
  r.game_name = s.opt_text(3);
  r.title_id = s.opt_int64(4);
  r.platform = s.opt_text(5);
  r.session_id = s.opt_int64(6);
  r.created_at = s.int64(7);
  r.duration_seconds = s.real(8);
  r.size_bytes = s.int64(9);
  r.width = s.opt_int64(10);
  r.height = s.opt_int64(11);
  return r;
}

}  // namespace

AppResult<std::optional<ClipRecord>> get_clip_by_id(Database& db, int64_t id) {
  auto st = db.prepare(fmt::format("SELECT {} FROM clips WHERE id = ?1", kColumns));
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // No row with this id is a success with an empty optional; callers turn it into their own
  // message.
  if (!*row) return std::optional<ClipRecord>();
  auto rec = map_clip_row(*st);
  if (!rec) return std::unexpected(rec.error());
  return std::optional<ClipRecord>(std::move(*rec));
}

AppResult<int64_t> insert_clip_row(Database& db, const NewClipRow& r) {
  auto st = db.prepare(
      "INSERT INTO clips (file_path, thumb_path, game_name, title_id, platform, app_id, session_id, created_at, "
      "duration_seconds, size_bytes, width, height)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!st) return std::unexpected(st.error());
  st->bind(1, r.file_path)
      .bind(2, r.thumb_path)
      .bind(3, r.game_name)
      .bind(4, r.title_id)
      .bind(5, r.platform)
      .bind(6, r.app_id)
      .bind(7, r.session_id)
      .bind(8, r.created_at)
      .bind(9, r.duration_seconds)
      .bind(10, r.size_bytes)
      .bind(11, r.width)
      .bind(12, r.height);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  // Read on the same connection right after the insert ran; write_clip calls this inside its own
  // immediate transaction.
  return db.last_insert_rowid();
}

AppResult<void> delete_clip_row(Database& db, int64_t id) {
  auto st = db.prepare("DELETE FROM clips WHERE id = ?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  return st->run();
}

AppResult<void> delete_clip_rows_at(Database& db, const std::string& file_path) {
  auto st = db.prepare("DELETE FROM clips WHERE file_path = ?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, file_path);
  return st->run();
}

AppResult<std::vector<ClipRecord>> list_clip_rows(Database& db, std::optional<int64_t> title_id) {
  // With ?1 bound to nothing, ?1 IS NULL is true and every clip is listed; bound to 7, only title
  // 7's clips are. created_at holds whole seconds, so id DESC orders clips saved in the same
  // second.
  auto st = db.prepare(fmt::format(
      "SELECT {} FROM clips WHERE ?1 IS NULL OR title_id = ?1 ORDER BY created_at DESC, id DESC", kColumns));
  if (!st) return std::unexpected(st.error());
  st->bind(1, title_id);
  std::vector<ClipRecord> out;
  while (true) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto rec = map_clip_row(*st);
    if (!rec) return std::unexpected(rec.error());
    out.push_back(std::move(*rec));
  }
  return out;
}

AppResult<std::vector<ClipRecord>> load_clips(AppHandle& app, std::optional<int64_t> title_id) {
  auto state = app.states().get<AppState>();
  // AssetScope below is optional: without it the listing still works, only no folders are granted.
  if (!state) return message_error("Datenbank nicht bereit.");
  auto scope = app.states().get<AssetScope>();
  return with_db(*state, [&](Database& db) -> AppResult<std::vector<ClipRecord>> {
    auto rows = list_clip_rows(db, title_id);
    if (!rows) return rows;
    std::vector<ClipRecord> kept;
    for (auto& r : *rows) {
      std::error_code ec;
      // An error from exists also reads as false here, so a video that cannot be checked counts as
      // gone; the deletion's result is discarded, which leaves a failed delete for the next
      // listing.
      if (!std::filesystem::exists(std::filesystem::path(r.file_path), ec)) {
        (void)delete_clip_row(db, r.id);  // the video is gone; its thumbnail stays
        continue;
      }
      // Only the video's own folder is granted; a thumbnail in another folder gets no grant from
      // this loop.
      if (scope) scope->allow_directory(std::filesystem::path(r.file_path).parent_path());
      kept.push_back(std::move(r));
    }
    return kept;
  });
}

AppResult<void> delete_clip_files(AppHandle& app, int64_t id) {
  auto state = app.states().get<AppState>();
  if (!state) return message_error("Datenbank nicht bereit.");
  // The record is read before the deleting transaction, in its own with_db call; its paths decide
  // which video is trashed and which thumbnail removed.
  auto found = with_db(*state, [&](Database& db) { return get_clip_by_id(db, id); });
  if (!found) return std::unexpected(found.error());
  if (!*found) return message_error("Clip nicht gefunden.");
  const ClipRecord& clip = **found;
  const std::filesystem::path video(clip.file_path);
  auto desktop = app.states().get<Desktop>();
  // The row's deletion commits only after the video is in the trash: a failed deletion leaves
  // the video, a failed trash rolls the row back. (Should the commit itself fail after the trash,
  // the row names a missing video, which the next listing removes.)
  auto removed = with_db(*state, [&](Database& db) -> AppResult<void> {
    SqlTransaction tx(db);
    // BEGIN IMMEDIATE takes the write lock up front; every return before commit leaves tx
    // uncommitted.
    if (auto begun = tx.begin("BEGIN IMMEDIATE"); !begun) return begun;
    if (auto deleted = delete_clip_row(db, id); !deleted) return deleted;
    std::error_code ec;
    // A video already missing, or one exists cannot check, is not trashed, and the row deletion
    // still commits.
    if (std::filesystem::exists(video, ec)) {
      if (!desktop) return message_error("Datei konnte nicht in den Papierkorb: kein Papierkorb verfügbar");
      if (auto trashed = desktop->trash_file(video); !trashed)
        return message_error(fmt::format("Datei konnte nicht in den Papierkorb: {}", trashed.error().text));
    }
    return tx.commit();
  });
  if (!removed) return removed;
  std::error_code ec;
  // Runs only after the commit succeeded; errors are ignored, so a thumbnail left behind never
  // fails the delete.
  if (clip.thumb_path) std::filesystem::remove(std::filesystem::path(*clip.thumb_path), ec);
  emit_clips_changed(app);
  return {};
}

// Reveals the stored path without checking that the file still exists; a desktop failure is
// returned as it came.
AppResult<void> reveal_clip(AppHandle& app, int64_t id) {
  auto state = app.states().get<AppState>();
  if (!state) return message_error("Datenbank nicht bereit.");
  auto found = with_db(*state, [&](Database& db) { return get_clip_by_id(db, id); });
  if (!found) return std::unexpected(found.error());
  if (!*found) return message_error("Clip nicht gefunden.");
  auto desktop = app.states().get<Desktop>();
  if (!desktop) return message_error("Kein Dateimanager verfügbar.");
  if (auto shown = desktop->reveal_file((*found)->file_path); !shown) return std::unexpected(shown.error());
  return {};
}
