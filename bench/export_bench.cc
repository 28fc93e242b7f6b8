// The tracking-data export (JSON and CSV) of play histories of 100,000 and 1,000,000 sessions:
// the streamed export, the former one that held every session and the whole text before writing
// (`Collected`), and beside them a bare scan: a plain sqlite3 step loop that formats and writes
// the same bytes into a file the same way (temporary file, fsync, rename). Each run is a child
// process of its own, so its figures are its own: the time, and the peak resident size above the
// child's size before it began (`peakAboveRestMiB`, from VmHWM after clearing it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "app/app_info.h"
#include "db/database.h"
#include "db/session_history.h"
#include "db/sql_transaction.h"
#include "export/export_file.h"
#include "export/tracking_export.h"
#include "support/bench_database.h"

namespace {

constexpr int64_t kNow = 1'750'000'000;  // a Sunday afternoon in June 2025

// Each session count gets its database built at most once per process and kept in a static map
// keyed by that count, so the JSON, CSV and every way of one size read the same file. TZ is set
// before the first construction, so it is already in effect whenever a database is built.
PlayHistoryDatabase& bench_db(int sessions) {
  static std::map<int, std::unique_ptr<PlayHistoryDatabase>> databases;
  auto& slot = databases[sessions];
  if (!slot) {
    setenv("TZ", "Europe/Berlin", 1);
    slot = std::make_unique<PlayHistoryDatabase>(sessions, kNow);
  }
  return *slot;
}

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* key) {
  // Reads lines such as "VmHWM:   71680 kB". The key must be followed directly by ':', so a longer
  // key that starts with it never matches. atol skips the blanks and stops at " kB", giving 71680.
  // Returns -1 if no line matches.
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// The whole struct is written raw through a pipe from the child to the parent, so it holds only
// plain fields and the error is a fixed char array. An empty error (first byte zero) means the run
// succeeded.
struct ChildFigures {
  double seconds = 0;
  double peak_above_rest_mib = 0;
  char error[256] = {};
};

// Runs `job(db, path)` in a child process on a reading connection of its own and gives its time
// and peak memory above what the child held when it began (its parent's heap given back first).
template <class Job>
ChildFigures run_in_child(const std::filesystem::path& db_path, const std::string& out_path, Job&& job) {
  ChildFigures figures;
  int fds[2];
  if (::pipe(fds) != 0) {
    std::snprintf(figures.error, sizeof figures.error, "pipe");
    return figures;
  }
  const pid_t pid = ::fork();
  // In the child. It opens its own read connection from the path, so the job uses no database
  // handle from the parent.
  if (pid == 0) {
    ::close(fds[0]);
    ChildFigures f;
    auto db = open_read_connection(db_path.string());
    if (!db) {
      std::snprintf(f.error, sizeof f.error, "%s", db.error().display().c_str());
    } else {
      ::malloc_trim(0);
      const long rest = status_kib("VmRSS");
      // Writing "5" to clear_refs resets VmHWM to the current resident size, so the VmHWM read
      // after the job is the peak during the job. Example: rest 20480 KiB and VmHWM 71680 KiB give
      // (71680 - 20480) / 1024 = 50 MiB.
      std::ofstream("/proc/self/clear_refs") << "5";
      const auto start = std::chrono::steady_clock::now();
      AppResult<void> done = job(*db, out_path);
      f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      f.peak_above_rest_mib = static_cast<double>(status_kib("VmHWM") - rest) / 1024.0;
      if (!done) std::snprintf(f.error, sizeof f.error, "%s", done.error().display().c_str());
    }
    // One write of the whole struct. _exit ends the child without running exit handlers or the
    // static destructors it inherited from the parent.
    [[maybe_unused]] auto written = ::write(fds[1], &f, sizeof f);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent closed its write end first, so a child that dies without writing gives end of file
  // here rather than a hang. A failed fork, a short read or no read at all is reported as a
  // missing-figures error.
  if (pid < 0 || ::read(fds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
    std::snprintf(figures.error, sizeof figures.error, "the child gave no figures");
  ::close(fds[0]);
  // Reaps the child each iteration, so no exited children pile up.
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return figures;
}

// The bare scan: one statement per table, names looked up in a map made first, formatted with
// snprintf into a buffer that goes to the file whenever it is full. It writes no escapes: the
// benchmark's names need none, and the bytes are compared with the export's.
class BareWriter {
 public:
  // Does not own the descriptor: bare_export closes it.
  explicit BareWriter(int fd) : fd_(fd) {}
  void put(const char* text, size_t n) {
    // Flushes before a piece would overrun the buffer, so each piece is then copied whole. The
    // pieces passed in are lines under 1024 bytes and a short header or note.
    if (used_ + n > sizeof buf_) flush();
    std::memcpy(buf_ + used_, text, n);
    used_ += n;
  }
  void put(std::string_view text) { put(text.data(), text.size()); }
  void flush() {
    // Loops over partial writes. A failed or empty write aborts the process; in the child this
    // means no figures reach the parent, which then reports the child gave no figures.
    for (size_t done = 0; done < used_;) {
      const ssize_t n = ::write(fd_, buf_ + done, used_ - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  size_t used_ = 0;
  // 256 << 10 is 262144 bytes, which is why bare_export allocates the writer on the heap.
  char buf_[256 << 10];
};

// Formats a Unix time as UTC with a fixed "+00:00" suffix. `out` must hold 32 bytes. Returns the
// character count, or 0 if the text did not fit. Example: 0 gives "1970-01-01T00:00:00+00:00",
// which is 25 characters.
int time_text(char* out, sqlite3_int64 instant) {
  const time_t t = static_cast<time_t>(instant);
  struct tm tm;
  gmtime_r(&t, &tm);
  return static_cast<int>(std::strftime(out, 32, "%Y-%m-%dT%H:%M:%S+00:00", &tm));
}

// The text is fetched before the byte count (braced initialisers run in order), so the length
// matches the text form. The view points into SQLite's buffer and is valid only until the next
// step or finalize.
std::string_view column_text(sqlite3_stmt* stmt, int col) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
          static_cast<size_t>(sqlite3_column_bytes(stmt, col))};
}

AppResult<void> bare_export(Database& db, const std::string& path, bool json) {
  auto resolver = SessionTitleResolver::load(db);
  if (!resolver) return std::unexpected(resolver.error());
  std::unordered_map<std::string, std::string> names;  // "platform/app id" -> name; empty: the session's own
  const std::string temp = path + ".tmp";
  // Writes to "<path>.tmp" and renames it over `path` at the end, so a finished file appears in
  // one step.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(AppError::message("open"));
  auto writer = std::make_unique<BareWriter>(fd);
  sqlite3* h = db.handle();
  // Both statements run inside one read transaction, so the imported totals and the sessions come
  // from the same snapshot.
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  char line[1024], start[32], end[32];
  sqlite3_stmt* stmt = nullptr;
  if (json) {
    time_text(start, kNow);
    const int n = std::snprintf(line, sizeof line,
                                "{\n  \"app\": \"Quellarc %s\",\n  \"exportedAt\": \"%s\",\n  \"importedOrrelin\": ",
                                std::string(kAppVersion).c_str(), start);
    writer->put(line, static_cast<size_t>(n));
    sqlite3_prepare_v2(h,
                       "SELECT name, category, play_duration_seconds, imported_at FROM psn_titles"
                       " WHERE play_duration_seconds > 0 ORDER BY play_duration_seconds DESC",
                       -1, &stmt, nullptr);
    // The first element opens the array with "[" and each later one starts with ",", so no comma
    // is left trailing. With no rows at all, "[]" is written at 295.
    bool first = true;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      time_text(start, sqlite3_column_int64(stmt, 3));
      const int n = std::snprintf(
          line, sizeof line,
          "%s\n    {\n      \"category\": \"%s\",\n      \"game\": \"%s\",\n      \"importedAt\": \"%s\",\n"
          "      \"seconds\": %lld\n    }",
          first ? "[" : ",", sqlite3_column_text(stmt, 1), sqlite3_column_text(stmt, 0), start,
          static_cast<long long>(sqlite3_column_int64(stmt, 2)));
      writer->put(line, static_cast<size_t>(n));
      first = false;
    }
    sqlite3_finalize(stmt);
    writer->put(first ? "[]" : "\n  ]");
    // The note is quoted and escaped by the JSON library rather than by snprintf.
    std::string note = ",\n  \"note\": ";
    note +=
        nlohmann::json(
            R"(source=live: Prozesserkennung am PC; source=estimated: aus dem Onlinestatus der PlayStation geschätzt; source=manual: von Hand eingetragen. importedOrrelin: Gesamtspielzeiten von Sony (keine Sessions).)")
            .dump();
    note += ",\n  \"sessions\": ";
    writer->put(note);
  } else {
    writer->put("\xEF\xBB\xBFid,plattform,geraet,spiel,beginn,ende,dauer_sekunden,status,quelle\n");
  }
  // Rows come newest first, with id breaking ties between equal start times, so the order is
  // fixed; the byte comparison with the export depends on that.
  sqlite3_prepare_v2(h,
                     "SELECT id, platform, app_id, game_name, started_at, ended_at, duration_seconds, status, source,"
                     " device FROM sessions ORDER BY started_at DESC, id DESC",
                     -1, &stmt, nullptr);
  bool first = true;
  std::string key;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const std::string_view platform = column_text(stmt, 1);
    const sqlite3_int64 app_id = sqlite3_column_int64(stmt, 2);
    key.assign(platform).append("/").append(std::to_string(app_id));
    // Each "platform/app id" pair is resolved only once. For example, with 100,000 sessions over a
    // few thousand pairs, the resolver runs a few thousand times. When the title keeps its own
    // name, the entry stays empty and 321 falls back to the row's game_name.
    auto [it, fresh] = names.try_emplace(key);
    if (fresh) {
      SessionTitle title = resolver->resolve(std::string(platform), app_id);
      if (!title.own_name) it->second = title.name;
    }
    const std::string_view name = it->second.empty() ? column_text(stmt, 3) : std::string_view(it->second);
    time_text(start, sqlite3_column_int64(stmt, 4));
    // A NULL end time becomes JSON null or an empty CSV field. A NULL device on 325 is handled the
    // same way.
    const bool ended = sqlite3_column_type(stmt, 5) != SQLITE_NULL;
    if (ended) time_text(end, sqlite3_column_int64(stmt, 5));
    const bool device = sqlite3_column_type(stmt, 9) != SQLITE_NULL;
    int n;
    if (json) {
      // Keys are written in alphabetical order. The platform and the name are views without a
      // terminator, so they are passed as %.*s with an explicit length.
      n = std::snprintf(line, sizeof line,
                        "%s\n    {\n      \"device\": %s%s%s,\n      \"durationSeconds\": %lld,\n      \"endedAt\": "
                        "%s%s%s,\n      \"game\": \"%.*s\",\n      \"id\": %lld,\n      \"platform\": \"%.*s\",\n"
                        "      \"source\": \"%s\",\n      \"startedAt\": \"%s\",\n      \"status\": \"%s\"\n    }",
                        first ? "[" : ",", device ? "\"" : "",
                        device ? (const char*)sqlite3_column_text(stmt, 9) : "null", device ? "\"" : "",
                        static_cast<long long>(sqlite3_column_int64(stmt, 6)), ended ? "\"" : "", ended ? end : "null",
                        ended ? "\"" : "", static_cast<int>(name.size()), name.data(),
                        static_cast<long long>(sqlite3_column_int64(stmt, 0)), static_cast<int>(platform.size()),
                        platform.data(), sqlite3_column_text(stmt, 8), start, sqlite3_column_text(stmt, 7));
    } else {
      n = std::snprintf(line, sizeof line, "%lld,%.*s,%s,%.*s,%s,%s,%lld,%s,%s\n",
                        static_cast<long long>(sqlite3_column_int64(stmt, 0)), static_cast<int>(platform.size()),
                        platform.data(), device ? (const char*)sqlite3_column_text(stmt, 9) : "",
                        static_cast<int>(name.size()), name.data(), start, ended ? end : "",
                        static_cast<long long>(sqlite3_column_int64(stmt, 6)), sqlite3_column_text(stmt, 7),
                        sqlite3_column_text(stmt, 8));
    }
    writer->put(line, static_cast<size_t>(n));
    first = false;
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  // Closes the sessions array and the top-level object, or writes "[]" when there were no
  // sessions.
  if (json) writer->put(first ? "[]\n}" : "\n  ]\n}");
  writer->flush();
  // The temporary file replaces `path` only after fsync and close succeed.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
    return std::unexpected(AppError::message("write"));
  return {};
}

AppResult<void> streamed_export(Database& db, const std::string& path, ExportFormat format) {
  // Uses the same kNow as the bare scan, so "exportedAt" matches byte for byte.
  return write_export_file(path, [&](ExportStream& out) { return write_tracking_export(db, format, kNow, out); });
}

// As the export was before it streamed: every session read into a list, the whole text built,
// then written.
AppResult<void> collected_export(Database& db, const std::string& path, ExportFormat format) {
  // The transaction keeps the session list and the imported totals on one snapshot. The full list
  // and the full text are both held in memory before anything is written.
  SqlTransaction snapshot(db);
  if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto sessions = load_export_sessions(db);
  if (!sessions) return std::unexpected(sessions.error());
  std::string content;
  if (format == ExportFormat::Csv) {
    content = tracking_csv(*sessions);
  } else {
    auto imported = load_export_imported_totals(db);
    if (!imported) return std::unexpected(imported.error());
    content = tracking_json(*sessions, *imported, kNow);
  }
  return write_export_file(path, content);
}

std::string read_all(const std::string& path) {
  // Binary mode, so the bytes are compared exactly as written.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The third benchmark argument is cast to Way and also indexes kWays for the label, so the enum
// order and the array order must stay the same.
enum Way { kBare, kStreamed, kCollected };
const char* const kWays[] = {"bare scan", "streamed", "collected (before)"};

// Arguments: sessions, 0 JSON / 1 CSV, way.
void BM_Export(benchmark::State& state) {
  PlayHistoryDatabase& history = bench_db(static_cast<int>(state.range(0)));
  const ExportFormat format = state.range(1) == 0 ? ExportFormat::Json : ExportFormat::Csv;
  const Way way = static_cast<Way>(state.range(2));
  state.SetLabel(std::string(format == ExportFormat::Json ? "json " : "csv ") + kWays[way]);
  // mkdtemp fills in the XXXXXX in place, giving each run its own folder.
  char folder[] = "/tmp/orrelin-export-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/export";
  const std::string check = std::string(folder) + "/check";
  auto job = [&](Database& db, const std::string& out) -> AppResult<void> {
    if (way == kBare) return bare_export(db, out, format == ExportFormat::Json);
    if (way == kStreamed) return streamed_export(db, out, format);
    return collected_export(db, out, format);
  };
  // The bare scan must write what the export writes.
  if (way == kBare) {
    // This check runs in the parent, outside the timing. The connection lives only inside this
    // block, so it is closed before any child is forked.
    auto db = open_read_connection(history.path().string());
    if (!db || !bare_export(*db, path, format == ExportFormat::Json) || !streamed_export(*db, check, format) ||
        read_all(path) != read_all(check)) {
      state.SkipWithError("the bare scan does not write the export's bytes");
    }
    std::remove(check.c_str());
  }
  double peak = 0;
  // Every iteration forks a fresh child. Only the job time measured in the child is recorded, and
  // the memory counter is the highest peak over all iterations.
  for (auto _ : state) {
    const ChildFigures f = run_in_child(history.path(), path, job);
    if (f.error[0]) {
      state.SkipWithError(f.error);
      break;
    }
    state.SetIterationTime(f.seconds);
    peak = std::max(peak, f.peak_above_rest_mib);
  }
  state.counters["peakAboveRestMiB"] = peak;
  struct stat st {};
  // The size of the last export file, in decimal megabytes (bytes / 1e6).
  if (::stat(path.c_str(), &st) == 0) state.counters["MB"] = static_cast<double>(st.st_size) / 1e6;
  std::remove(path.c_str());
  rmdir(folder);
}

void export_args(benchmark::internal::Benchmark* b) {
  // 2 sizes × 2 formats × 3 ways give 12 argument sets.
  for (int64_t sessions : {100'000, 1'000'000})
    for (int64_t format : {0, 1})
      for (int64_t way : {kBare, kStreamed, kCollected}) b->Args({sessions, format, way});
}

BENCHMARK(BM_Export)->Apply(export_args)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
