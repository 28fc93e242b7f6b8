// What the schema costs at 100,000 and 1,000,000 sessions: the file's bytes per session (with
// the share of the sessions table and of each of its indexes), and the upgrade from version 9 (the
// ladder as the start-up runs it) of a file an older program filled. Databases as the program
// leaves them: no ANALYZE.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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

// Each statement the ladder ran with its time, in order.
struct TimedStatement {
  std::string sql;
  int64_t ns = 0;
};

int record_statement_time(unsigned, void* context, void* statement, void* ns) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  static_cast<std::vector<TimedStatement>*>(context)->push_back(
      {sql ? sql : "", static_cast<int64_t>(*static_cast<sqlite3_int64*>(ns))});
  return 0;
}

// The statements' times per block ("block10_ms", from one BEGIN to the next, named by the version
// the block writes first) and the rest ("after_ms": title assignment, version), added to `ms`.
void add_block_times(std::map<std::string, double>& ms, const std::vector<TimedStatement>& statements) {
  constexpr std::string_view kVersion = "PRAGMA user_version = ";
  std::map<std::string, int64_t> ns_by_label;
  std::string label = "after_ms";
  int64_t ns = 0;
  auto close = [&] {
    ns_by_label[label] += ns;
    label = "after_ms";
    ns = 0;
  };
  for (const auto& s : statements) {
    if (s.sql.starts_with("BEGIN")) close();
    ns += s.ns;
    if (s.sql.starts_with(kVersion) && label == "after_ms") {
      const std::string version = s.sql.substr(kVersion.size());
      std::string block = "block" + version.substr(0, version.find_first_not_of("0123456789")) + "_ms";
      if (!ns_by_label.contains(block)) label = block;
    }
  }
  close();
  for (const auto& [name, ns] : ns_by_label) ms[name] += static_cast<double>(ns) / 1e6;
}

void BM_UpgradeFromVersion9(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  Version9File v9(sessions);
  std::map<std::string, double> block_ms;
  for (auto _ : state) {
    state.PauseTiming();
    Database db = v9.copy();
    std::vector<TimedStatement> statements;
    sqlite3_trace_v2(db.handle(), SQLITE_TRACE_PROFILE, record_statement_time, &statements);
    state.ResumeTiming();
    auto line = run_migrations(db);
    if (!line) state.SkipWithError(line.error().display().c_str());
    state.PauseTiming();
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    add_block_times(block_ms, statements);
    if (query_int(db, "SELECT count(*) FROM sessions") != sessions) state.SkipWithError("sessions lost");
    db = Database();
    state.ResumeTiming();
  }
  for (const auto& [name, ms] : block_ms)
    state.counters[name] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_FileBytesPerSession)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpgradeFromVersion9)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
