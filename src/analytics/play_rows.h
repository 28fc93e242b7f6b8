#pragma once
// A lean read of the session history for reports that visit every session: each session cut at
// a limit as load_session_history cuts it and named as it names it, but streamed as small rows
// whose title, platform and source are numbers into a catalogue, so that nothing is copied per
// session.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analytics/platform_summary.h"
#include "db/art_ref.h"
#include "db/session_history.h"
#include "db/sqlite.h"

struct PlayTitle {
  int64_t title_id = 0;  // the title's id; for a session without title its negated session id
  std::string name;
  ArtRef art;
};

struct PlayCatalog {
  std::vector<PlayTitle> titles;      // by title slot; one slot per title id
  std::deque<std::string> platforms;  // by platform number
  std::deque<std::string> sources;    // by source number
  std::vector<SourceKind> source_kinds;
};

struct PlayRow {
  int64_t session_id = 0;
  int64_t app_id = 0;
  int64_t start = 0;
  int64_t end = 0;  // effective end, after start
  uint32_t title = 0;
  uint32_t platform = 0;
  uint32_t source = 0;
};

// Calls `visit` for every session that counts at `limit`, in table order, filling `catalog` as
// it goes. The first read error ends the walk.
AppResult<void> scan_play_rows(Database& db, int64_t limit, PlayCatalog& catalog,
                               const std::function<void(const PlayRow&)>& visit);

// The same for the sessions whose start lies in [starts.first, starts.second), read through the
// start index, in table order; all sessions without `starts`.
AppResult<void> scan_play_rows_starting(Database& db, int64_t limit, std::optional<std::pair<int64_t, int64_t>> starts,
                                        PlayCatalog& catalog, const std::function<void(const PlayRow&)>& visit);
// The same, naming the sessions through library tables the caller read already.
AppResult<void> scan_play_rows_starting(Database& db, int64_t limit, std::optional<std::pair<int64_t, int64_t>> starts,
                                        const SessionTitleResolver& resolver, PlayCatalog& catalog,
                                        const std::function<void(const PlayRow&)>& visit);

// The start of the earliest session that counts at `limit`, read through the start index.
AppResult<std::optional<int64_t>> earliest_play_start(Database& db, int64_t limit);
