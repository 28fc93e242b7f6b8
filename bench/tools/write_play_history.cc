// Writes the benchmarks' play history into a data folder's database, for measuring the real
// program on it: write_play_history <database path> <sessions>.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/database.h"
#include "db/migrations.h"
#include "support/play_history.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <database path> <sessions>\n", argv[0]);
    return 1;
  }
  auto opened = open_database(DatabaseLocation{argv[1]});
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().display().c_str());
    return 1;
  }
  Database db = std::move(opened->db);
  if (auto r = run_migrations(db); !r) {
    std::fprintf(stderr, "%s\n", r.error().display().c_str());
    return 1;
  }
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fill_play_history(db, std::atoi(argv[2]), now);
  if (auto r = db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); !r) {
    std::fprintf(stderr, "%s\n", r.error().display().c_str());
    return 1;
  }
  return 0;
}
