#pragma once
// A benchmark database as the program leaves it (schema ladder, play history, no ANALYZE), in a
// temporary folder removed at exit, and a bare scan of its sessions table as the baseline that
// every history benchmark reports beside its own figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "db/sqlite.h"

class PlayHistoryDatabase {
 public:
  // The same history for every run: fill_play_history with `sessions` sessions before `now`.
  PlayHistoryDatabase(int sessions, int64_t now);
  ~PlayHistoryDatabase();
  PlayHistoryDatabase(const PlayHistoryDatabase&) = delete;
  PlayHistoryDatabase& operator=(const PlayHistoryDatabase&) = delete;

  Database& db() { return db_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
  Database db_;
};

// Reads every column of every session row, the least any reader of the whole history pays.
void bare_session_scan(benchmark::State& state, Database& db);
