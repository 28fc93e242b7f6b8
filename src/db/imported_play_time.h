#pragma once
// The lifetime play time the PlayStation account reported at its last import. It is no
// session; dashboard, analytics, library and status add it to the recorded time.
#include <cstdint>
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
