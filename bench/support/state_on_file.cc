/*
 * Prepares what the command benchmarks share. HistoryFile builds a migrated, filled database in a
 * temporary folder and runs the optional extra step. open_state_on opens that file again and
 * builds the application state on it the way start-up does. ThreadPerJobApp gives each spawned job
 * its own thread and joins them all on join or destruction.
 */
#include "support/state_on_file.h"

#include <stdlib.h>

#include <stdexcept>

#include "db/database.h"
#include "db/migrations.h"
#include "support/play_history.h"

// The file is left without a checkpoint. `extra` runs after the fill, so it can add rows next to
// the generated history.
HistoryFile::HistoryFile(int sessions, int64_t now, const std::function<void(Database&)>& extra) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orrelin-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  dir = tmpl;
  file = dir / "orrelin.db";
  auto opened = open_database(DatabaseLocation{file});
  if (!opened) throw std::runtime_error(opened.error().display());
  if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().display());
  fill_play_history(opened->db, sessions, now);
  if (extra) extra(opened->db);
}

HistoryFile::~HistoryFile() {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Fails when the state has no reading connection. When own_reading_connections is false it closes
// them all, so every read goes through the writing connection.
std::shared_ptr<AppState> open_state_on(const HistoryFile& history, const Clock& clock, bool own_reading_connections) {
  auto opened = open_database(DatabaseLocation{history.file});
  if (!opened) throw std::runtime_error(opened.error().display());
  AppStateOptions options;
  options.data_dir = history.dir;
  options.database_path = history.file.string();
  options.platform.clock = &clock;
  auto state = build_app_state(std::move(opened->db), std::move(options));
  if (state->reads.open_count() == 0) throw std::runtime_error("no reading connection");
  if (!own_reading_connections) state->reads.close_all();
  return state;
}

void ThreadPerJobApp::spawn_blocking(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(task));
}

// Takes the thread list under the lock and joins outside it, so a running job can still call
// spawn_blocking. Jobs added meanwhile wait for the next join.
void ThreadPerJobApp::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}
