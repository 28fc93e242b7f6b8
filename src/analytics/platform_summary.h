#pragma once
// Play time per platform key inside a window, split by how it was recorded; used by the
// analytics report and the period summary.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/title_ranking.h"
#include "db/session_history.h"

struct PlatformPlayTime {
  std::string platform;
  int64_t seconds = 0;
  int64_t live_seconds = 0;
  int64_t estimated_seconds = 0;
  int64_t manual_seconds = 0;
  int64_t sessions = 0;
  double share = 0;  // percent of all entries' seconds, one decimal
};

// How a session's time was recorded: exactly "manual", exactly "estimated", anything else live.
enum class SourceKind { Live, Estimated, Manual };
SourceKind source_kind(std::string_view source);

class PlatformTally {
 public:
  // One row on platform number `platform` with `overlap` (at least 1) seconds inside the window.
  void add(uint32_t platform, SourceKind source, int64_t overlap);
  // Many rows at once: their seconds split by how they were recorded.
  void add_many(uint32_t platform, int64_t live, int64_t estimated, int64_t manual, int64_t sessions);
  // Most seconds first, equal seconds by key (byte order), shares filled in.
  std::vector<PlatformPlayTime> entries(const PlatformName& platform_name) const;

 private:
  std::vector<PlatformPlayTime> by_number_;  // sessions 0: not counted
};

std::vector<PlatformPlayTime> summarize_platforms(const std::vector<SessionHistoryRow>& rows, int64_t from, int64_t to);
