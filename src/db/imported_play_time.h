#pragma once
// The lifetime play time the PlayStation account reported at its last import. It is no
// session; dashboard, analytics, library and status add it to the recorded time.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"

struct ImportedTotal {
  int64_t psn_title_id = 0;
  int64_t seconds = 0;
  int64_t imported_at = 0;
  bool operator==(const ImportedTotal&) const = default;
};

// Titles with a positive play duration and an import time, in query order. The caller holds
// the database lock.
AppResult<std::vector<ImportedTotal>> load_psn_imported_totals(Database& db);

// The play of an imported title's sessions after its import (the time before is in the
// account's total), split by source: each session that counts at `limit` (clamp_session_end)
// with its part from the import on.
struct PlayAfterImport {
  int64_t live_seconds = 0;
  int64_t estimated_seconds = 0;
  int64_t manual_seconds = 0;
};
// By PlayStation title id, for the titles load_psn_imported_totals lists; one read through the
// PlayStation sessions' index. The library (title_catalogue.h) and the analytics read it alike.
AppResult<std::unordered_map<int64_t, PlayAfterImport>> load_play_after_imports(Database& db, int64_t limit);
