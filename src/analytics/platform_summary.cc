#include "analytics/platform_summary.h"

#include <algorithm>

#include "analytics/title_ranking.h"

SourceKind source_kind(std::string_view source) {
  if (source == "manual") return SourceKind::Manual;
  if (source == "estimated") return SourceKind::Estimated;
  return SourceKind::Live;
}

void PlatformTally::add(const std::string& platform, SourceKind source, int64_t overlap) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const PlatformEntry& e) { return e.platform == platform; });
  if (it == entries_.end()) {
    entries_.push_back(PlatformEntry{.platform = platform});
    it = entries_.end() - 1;
  }
  it->seconds += overlap;
  it->sessions += 1;
  switch (source) {
    case SourceKind::Manual: it->manual_seconds += overlap; break;
    case SourceKind::Estimated: it->estimated_seconds += overlap; break;
    case SourceKind::Live: it->live_seconds += overlap; break;
  }
}

std::vector<PlatformEntry> PlatformTally::entries() const {
  std::vector<PlatformEntry> out = entries_;
  int64_t total = 0;
  for (const auto& e : out) total += e.seconds;
  for (auto& e : out) e.share = share_of(e.seconds, total);
  std::sort(out.begin(), out.end(), [](const PlatformEntry& a, const PlatformEntry& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.platform < b.platform;
  });
  return out;
}

std::vector<PlatformEntry> summarize_platforms(const std::vector<SessionHistoryRow>& rows, int64_t from, int64_t to) {
  PlatformTally tally;
  for (const auto& row : rows) {
    const int64_t overlap = std::min(row.end, to) - std::max(row.start, from);
    if (overlap >= 1) tally.add(row.platform, source_kind(row.source), overlap);
  }
  return tally.entries();
}
