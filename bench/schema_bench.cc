// What the schema costs at 100,000 and 1,000,000 sessions: the file's bytes per session (with
// the share of the sessions table and of each of its indexes), and the upgrade from version 9 (the
// ladder as the start-up runs it) of a file an older program filled. Databases as the program
// leaves them: no ANALYZE.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "db/database.h"
#include "db/migrations.h"
#include "support/bench_database.h"
#include "support/play_history.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1'750'000'000;

template <class T>
void must(const AppResult<T>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}

int64_t query_int(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  must(stmt);
  must(stmt->step());
  return stmt->int64(0);
}

void BM_FileBytesPerSession(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  PlayHistoryDatabase history(sessions, kNow);
  Database& db = history.db();
  for (auto _ : state) benchmark::DoNotOptimize(query_int(db, "PRAGMA page_count"));
  const double n = sessions;
  state.counters["bytes_per_session"] =
      static_cast<double>(query_int(db, "PRAGMA page_count") * query_int(db, "PRAGMA page_size")) / n;
  // dbstat is part of Debian's SQLite; each object's pages, the sessions table and its indexes.
  auto objects = db.prepare(
      "SELECT name, SUM(pgsize) FROM dbstat WHERE name = 'sessions' OR name IN"
      " (SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'sessions') GROUP BY name");
  if (!objects) return;
  while (objects->step().value_or(false)) state.counters[objects->text(0)] = static_cast<double>(objects->int64(1)) / n;
}

// A version-9 file with the history, made once per size and copied for every upgrade.
class Version9File {
 public:
  explicit Version9File(int sessions) {
    std::string tmpl = (fs::temp_directory_path() / "orrelin-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    auto opened = open_database(DatabaseLocation{dir_ / "v9.db"});
    must(opened);
    for (int block = 1; block <= 9; ++block) must(run_migration_block(opened->db, block));
    fill_play_history(opened->db, sessions, kNow);
    must(opened->db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  ~Version9File() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Version9File(const Version9File&) = delete;
  Version9File& operator=(const Version9File&) = delete;

  // A fresh copy, opened as the program opens its database.
  Database copy() const {
    const fs::path work = dir_ / "orrelin.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(work.string() + suffix);
    fs::copy_file(dir_ / "v9.db", work);
    auto opened = open_database(DatabaseLocation{work});
    must(opened);
    return std::move(opened->db);
  }

 private:
  fs::path dir_;
};

void BM_UpgradeFromVersion9(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  Version9File v9(sessions);
  for (auto _ : state) {
    state.PauseTiming();
    Database db = v9.copy();
    state.ResumeTiming();
    auto line = run_migrations(db);
    if (!line) state.SkipWithError(line.error().display().c_str());
    state.PauseTiming();
    if (query_int(db, "SELECT count(*) FROM sessions") != sessions) state.SkipWithError("sessions lost");
    db = Database();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FileBytesPerSession)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpgradeFromVersion9)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
