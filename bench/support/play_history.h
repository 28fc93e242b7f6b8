#pragma once
// A play history for the benchmarks, the same for every run (fixed seed): 2,000 titles (1,400 on
// Steam, 300 on Epic, 200 on both, 100 PlayStation titles with imported time, store data for the
// Steam ones) and `sessions` sessions spread over the ten years before `now`, recorded in time
// order with 1% entered by hand later. One transaction; no ANALYZE, no checkpoint.
#include <cstdint>

#include "db/sqlite.h"

void fill_play_history(Database& db, int sessions, int64_t now);

// A title played for years beside that history: a Steam and an Epic copy with `sessions`
// sessions between them over the ten years before `now`, in time order, none running. Gives
// the title's id.
int64_t add_long_played_title(Database& db, int sessions, int64_t now);
