/*
 * Sums play time per platform number, split into live, estimated and manual seconds, and turns the
 * sums into named entries ranked by seconds with shares. summarize_platforms numbers platform keys
 * in the order first seen, adds each row's overlap with the window, and passes the key names to
 * entries.
 */
#include "analytics/platform_summary.h"

#include <algorithm>

SourceKind source_kind(std::string_view source) {
  if (source == "manual") return SourceKind::Manual;
  if (source == "estimated") return SourceKind::Estimated;
  return SourceKind::Live;
}

void PlatformTally::add(uint32_t platform, SourceKind source, int64_t overlap) {
  // Platform numbers index the vector directly; slots skipped by a larger number keep zero
  // sessions and entries leaves them out.
  if (platform >= by_number_.size()) by_number_.resize(platform + 1);
  PlatformPlayTime& e = by_number_[platform];
  e.seconds += overlap;
  e.sessions += 1;
  switch (source) {
    case SourceKind::Manual:
      e.manual_seconds += overlap;
      break;
    case SourceKind::Estimated:
      e.estimated_seconds += overlap;
      break;
    case SourceKind::Live:
      e.live_seconds += overlap;
      break;
  }
}

void PlatformTally::add_many(uint32_t platform, int64_t live, int64_t estimated, int64_t manual, int64_t sessions) {
  if (platform >= by_number_.size()) by_number_.resize(platform + 1);
  PlatformPlayTime& e = by_number_[platform];
  // The total is the sum of the three parts, so the split always adds up.
  e.seconds += live + estimated + manual;
  e.sessions += sessions;
  e.live_seconds += live;
  e.estimated_seconds += estimated;
  e.manual_seconds += manual;
}

std::vector<PlatformPlayTime> PlatformTally::entries(const PlatformName& platform_name) const {
  std::vector<PlatformPlayTime> out;
  int64_t total = 0;
  for (uint32_t n = 0; n < by_number_.size(); ++n) {
    if (by_number_[n].sessions == 0) continue;
    out.push_back(by_number_[n]);
    out.back().platform = platform_name(n);
    total += by_number_[n].seconds;
  }
  // Shares are of the listed entries' total; e.g. 3600 and 1200 seconds give 75 and 25.
  for (auto& e : out) e.share = share_of(e.seconds, total);
  std::sort(out.begin(), out.end(), [](const PlatformPlayTime& a, const PlatformPlayTime& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.platform < b.platform;
  });
  return out;
}

std::vector<PlatformPlayTime> summarize_platforms(const std::vector<SessionHistoryRow>& rows, int64_t from,
                                                  int64_t to) {
  PlatformTally tally;
  PlatformKeys platforms;
  for (const auto& row : rows) {
    const int64_t overlap = std::min(row.end, to) - std::max(row.start, from);
    // Rows that overlap the window by less than one second, or lie outside it with a negative
    // overlap, are not counted.
    if (overlap >= 1) tally.add(platforms.number(row.platform), source_kind(row.source), overlap);
  }
  return tally.entries(platforms.names());
}
