/*
 * Reads and replaces the per-day play totals kept in day_play_totals and in their single state row
 * (id 1). store_kept_days writes only while the state's generation still equals the one the caller
 * read along with its sessions. If a change to the sessions has moved the generation on since
 * then, it gives up instead of storing stale days.
 */
#include "db/day_play_totals.h"

#include "db/column_read.h"
#include "db/sql_transaction.h"

AppResult<KeptDayTotalsState> load_kept_day_state(Database& db) {
  auto stmt =
      db.prepare("SELECT horizon, horizon_day, zone, valid, generation FROM day_play_totals_state WHERE id = 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto more = stmt->step();
  if (!more) return std::unexpected(more.error());
  KeptDayTotalsState state;
  // With no row, the default state is returned: valid false and generation 0.
  if (!*more) return state;  // no state row: nothing kept
  int64_t valid = 0;
  READ_OR_RETURN(state.horizon, read_int64(*stmt, 0));
  READ_OR_RETURN(state.horizon_day, read_int64(*stmt, 1));
  READ_OR_RETURN(state.zone, read_text(*stmt, 2));
  READ_OR_RETURN(valid, read_int64(*stmt, 3));
  READ_OR_RETURN(state.generation, read_int64(*stmt, 4));
  // Any nonzero stored value counts as valid.
  state.valid = valid != 0;
  return state;
}

AppResult<std::vector<KeptDay>> load_kept_days(Database& db) {
  auto stmt = db.prepare("SELECT day, seconds, pieces FROM day_play_totals ORDER BY day");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<KeptDay> days;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    KeptDay d;
    READ_OR_RETURN(d.day, read_int64(*stmt, 0));
    READ_OR_RETURN(d.seconds, read_int64(*stmt, 1));
    READ_OR_RETURN(d.pieces, read_int64(*stmt, 2));
    days.push_back(d);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return days;
}

AppResult<bool> store_kept_days(Database& db, const KeptDayTotalsWrite& write) {
  SqlTransaction tx(db);
  // Taking the write lock before reading the generation means no other write can move the
  // generation between this check and the replacement.
  if (auto begun = tx.begin("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  auto state = load_kept_day_state(db);
  if (!state) return std::unexpected(state.error());
  // A changed generation is a refusal, not an error. For example, days read at generation 7 after
  // a session write made it 8 return false before anything is written.
  if (state->generation != write.generation) return false;
  // The whole table is replaced, so any day missing from write.days disappears.
  if (auto cleared = db.exec("DELETE FROM day_play_totals"); !cleared) return std::unexpected(cleared.error());
  auto insert = db.prepare("INSERT INTO day_play_totals (day, seconds, pieces) VALUES (?1, ?2, ?3)");
  if (!insert) return std::unexpected(insert.error());
  for (const auto& d : write.days) {
    // Resetting before each rebind lets one prepared statement insert every day.
    insert->reset();
    insert->bind(1, d.day).bind(2, d.seconds).bind(3, d.pieces);
    if (auto done = insert->step(); !done) return std::unexpected(done.error());
  }
  // Marks the days valid under the caller's generation. The sessions' triggers, not this code,
  // move the generation on and clear valid.
  auto update = db.prepare(
      "INSERT OR REPLACE INTO day_play_totals_state (id, horizon, horizon_day, zone, valid, generation)"
      " VALUES (1, ?1, ?2, ?3, 1, ?4)");
  if (!update) return std::unexpected(update.error());
  update->bind(1, write.horizon).bind(2, write.horizon_day).bind(3, write.zone).bind(4, write.generation);
  if (auto done = update->step(); !done) return std::unexpected(done.error());
  // The days and the state become visible together at this commit.
  if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  return true;
}
