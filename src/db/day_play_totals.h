#pragma once
// Play per local day before a horizon day, kept in the database (day_play_totals and its state
// row, schema block 11). The sessions' triggers mark the days invalid when a session that
// starts before the horizon is written; a reader checks the state before it trusts the days.
// Days are numbered as days since 1970-01-01 of the local calendar.
#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"

struct KeptDayTotalsState {
  int64_t horizon = 0;      // the local midnight that starts the horizon day
  int64_t horizon_day = 0;  // the horizon day; the kept days lie before it
  std::string zone;         // the local zone the days were cut in
  bool valid = false;
  int64_t generation = 0;  // counts every change of the sessions but a running one's heartbeat
};

struct KeptDay {
  int64_t day = 0;
  int64_t seconds = 0;
  int64_t pieces = 0;
  bool operator==(const KeptDay&) const = default;
};

// The state row; read in the same read transaction as the days and the sessions.
AppResult<KeptDayTotalsState> load_kept_day_state(Database& db);
// The kept days with play, oldest first.
AppResult<std::vector<KeptDay>> load_kept_days(Database& db);

// Days to keep, computed from the sessions as a read transaction saw them at `generation`.
struct KeptDayTotalsWrite {
  int64_t horizon = 0;
  int64_t horizon_day = 0;
  std::string zone;
  int64_t generation = 0;
  std::vector<KeptDay> days;  // days before horizon_day with play
};

// Replaces the kept days in one write transaction, unless the sessions changed since the read
// (the generation moved on); true when written.
AppResult<bool> store_kept_days(Database& db, const KeptDayTotalsWrite& write);
