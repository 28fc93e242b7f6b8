#include "db/imported_play_time.h"

#include "db/column_read.h"

AppResult<std::vector<ImportedTotal>> load_psn_imported_totals(Database& db) {
  auto stmt = db.prepare(
      "SELECT id, play_duration_seconds, imported_at FROM psn_titles"
      " WHERE play_duration_seconds > 0 AND imported_at IS NOT NULL");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<ImportedTotal> out;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    ImportedTotal t;
    READ_OR_RETURN(t.psn_title_id, read_int64(*stmt, 0));
    READ_OR_RETURN(t.seconds, read_int64(*stmt, 1));
    READ_OR_RETURN(t.imported_at, read_int64(*stmt, 2));
    out.push_back(t);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return out;
}
