/*
 * Builds a benchmark database in a fresh mkdtemp folder: it opens the file, runs the whole
 * migration ladder, fills the play history and truncates the WAL, so the data sits in the main
 * file. The destructor closes the connection before deleting the folder. bare_session_scan is the
 * baseline: it reads every column of every sessions row.
 */
#include "support/bench_database.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "db/database.h"
#include "db/migrations.h"
#include "support/play_history.h"

namespace {
// Turns any failed step of the build into an exception, so a benchmark never runs on a half-built
// file.
template <class T>
void must(const AppResult<T>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}
}  // namespace

PlayHistoryDatabase::PlayHistoryDatabase(int sessions, int64_t now) {
  std::string dir = (std::filesystem::temp_directory_path() / "orrelin-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
  dir_ = dir;
  path_ = dir_ / "orrelin.db";
  auto opened = open_database(DatabaseLocation{path_});
  must(opened);
  db_ = std::move(opened->db);
  must(run_migrations(db_));
  fill_play_history(db_, sessions, now);
  must(db_.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The connection is replaced first, so the file is closed before its folder is removed.
PlayHistoryDatabase::~PlayHistoryDatabase() {
  db_ = Database();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// Prepares the query inside each iteration, as the loaders do. It adds text byte lengths and
// integer values so that every column is really fetched. The rows counter shows the row count at
// the benchmark's size.
void bare_session_scan(benchmark::State& state, Database& db) {
  for (auto _ : state) {
    auto stmt = db.prepare("SELECT * FROM sessions");
    int64_t rows = 0, sum = 0;
    while (*stmt->step()) {
      for (int c = 0; c < sqlite3_column_count(stmt->handle()); ++c) {
        if (sqlite3_column_type(stmt->handle(), c) == SQLITE_TEXT)
          sum += sqlite3_column_bytes(stmt->handle(), c);
        else
          sum += sqlite3_column_int64(stmt->handle(), c);
      }
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = static_cast<double>(rows);
  }
}
