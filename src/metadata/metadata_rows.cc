/*
 * Reads and writes the per-game rows of game_metadata and game_images, always with platform
 * "steam" and keyed by app id (and by kind for images). Writes are upserts on those keys, so the
 * first outcome inserts a row and later ones overwrite it. A failed prepare yields no row on reads
 * and the error on writes.
 */
#include "metadata/metadata_rows.h"

std::optional<MetadataStatusRow> load_metadata_status(Database& db, uint32_t app_id) {
  auto stmt = db.prepare(
      "SELECT status, fetched_at, header_url, background_url FROM game_metadata WHERE platform = ?1 AND app_id = ?2");
  if (!stmt) return std::nullopt;
  stmt->bind(1, "steam").bind(2, app_id);
  auto row = stmt->step();
  // No row and a step error both give nullopt, so callers treat an unreadable row like a game
  // never asked about.
  if (!row || !*row) return std::nullopt;
  return MetadataStatusRow{stmt->text(0), stmt->int64(1), stmt->opt_text(2), stmt->opt_text(3)};
}

AppResult<void> store_metadata_details(Database& db, uint32_t app_id, const StoreDetails& d, int64_t now) {
  // Every store answer overwrites all store columns, clears error and sets status ok, so a field
  // absent from a later answer replaces the earlier value rather than keeping it.
  auto stmt = db.prepare(
      "INSERT INTO game_metadata (platform, app_id, store_name, app_type, developers, publishers, release_date,"
      " short_description, header_url, background_url, status, error, fetched_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'ok', NULL, ?11)"
      " ON CONFLICT(platform, app_id) DO UPDATE SET store_name = excluded.store_name,"
      " app_type = excluded.app_type, developers = excluded.developers, publishers = excluded.publishers,"
      " release_date = excluded.release_date, short_description = excluded.short_description,"
      " header_url = excluded.header_url, background_url = excluded.background_url, status = 'ok',"
      " error = NULL, fetched_at = excluded.fetched_at");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, "steam")
      .bind(2, app_id)
      .bind(3, d.store_name)
      .bind(4, d.app_type)
      .bind(5, d.developers)
      .bind(6, d.publishers)
      .bind(7, d.release_date)
      .bind(8, d.short_description)
      .bind(9, d.header_url)
      .bind(10, d.background_url)
      .bind(11, now);
  return stmt->run();
}

AppResult<void> record_metadata_error(Database& db, uint32_t app_id, std::string_view status, std::string_view message,
                                      int64_t now) {
  auto stmt = db.prepare(
      "INSERT INTO game_metadata (platform, app_id, status, error, fetched_at) VALUES (?1, ?2, ?3, ?4, ?5)"
      " ON CONFLICT(platform, app_id) DO UPDATE SET"
      " status = CASE WHEN game_metadata.store_name IS NOT NULL THEN 'ok' ELSE excluded.status END,"
      " error = excluded.error, fetched_at = excluded.fetched_at");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, "steam").bind(2, app_id).bind(3, status).bind(4, message).bind(5, now);
  return stmt->run();
}

std::optional<ImageStatusRow> load_image_status(Database& db, uint32_t app_id, std::string_view kind) {
  auto stmt = db.prepare(
      "SELECT status, source, checked_at FROM game_images WHERE platform = ?1 AND app_id = ?2 AND kind = ?3");
  if (!stmt) return std::nullopt;
  stmt->bind(1, "steam").bind(2, app_id).bind(3, kind);
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return ImageStatusRow{stmt->text(0), stmt->opt_text(1), stmt->int64(2)};
}

AppResult<void> record_image_status(Database& db, uint32_t app_id, std::string_view kind,
                                    const std::optional<std::string>& file_name,
                                    const std::optional<std::string>& source, int64_t now) {
  auto stmt = db.prepare(
      "INSERT INTO game_images (platform, app_id, kind, file_name, source, status, checked_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
      " ON CONFLICT(platform, app_id, kind) DO UPDATE SET file_name = excluded.file_name,"
      " source = excluded.source, status = excluded.status, checked_at = excluded.checked_at");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, "steam")
      .bind(2, app_id)
      .bind(3, kind)
      .bind(4, file_name)
      .bind(5, source)
      .bind(6, file_name ? "ok" : "missing")
      .bind(7, now);
  return stmt->run();
}
