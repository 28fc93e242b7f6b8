/*
 * Ranks titles within a window. Callers give each title a dense slot, and TitleTally adds each
 * row's overlap, full length and platform to that slot. ranked and first turn the counted titles
 * into TopGame entries with a share, an average length and named platforms. PlatformKeys numbers
 * platform keys in the order first seen.
 */
#include "analytics/title_ranking.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

double share_of(int64_t seconds, int64_t total) {
  if (total < 1) return 0.0;
  // Example: 1 of 3 seconds is 0.3333, times 1000 is 333.33, which rounds to 333 and over 10 gives
  // 33.3.
  return std::round(static_cast<double>(seconds) / static_cast<double>(total) * 1000.0) / 10.0;
}

uint32_t PlatformKeys::number(std::string_view key) {
  // A linear search, so numbering cost grows with the count of distinct keys.
  auto it = std::find(keys_.begin(), keys_.end(), key);
  if (it != keys_.end()) return static_cast<uint32_t>(it - keys_.begin());
  keys_.emplace_back(key);
  return static_cast<uint32_t>(keys_.size() - 1);
}

void TitleTally::add(uint32_t slot, int64_t title_id, const std::string& name, const ArtRef& art, uint32_t platform,
                     int64_t overlap, int64_t full_length) {
  // Growing to at least double the size keeps resizes rare when slots arrive one at a time.
  if (slot >= titles_.size()) titles_.resize(std::max<size_t>(slot + 1, titles_.size() * 2));
  Title& t = titles_[slot];
  // Only the first counted row sets id, name and art, and records the slot in order_, so ranked
  // and first visit counted slots only.
  if (t.sessions == 0) {
    t.title_id = title_id;
    t.name = name;
    t.art = art;
    order_.push_back(slot);
  }
  t.seconds += overlap;
  t.sessions += 1;
  t.length_sum += full_length;
  // A title has a handful of platforms at most.
  auto p = std::find_if(t.platforms.begin(), t.platforms.end(), [&](const auto& e) { return e.first == platform; });
  if (p == t.platforms.end())
    t.platforms.emplace_back(platform, overlap);
  else
    p->second += overlap;
}

TopGame TitleTally::finish(const Title& t, int64_t share_total, const PlatformName& platform_name) const {
  TopGame g;
  g.title_id = t.title_id;
  g.name = t.name;
  g.art = t.art;
  g.seconds = t.seconds;
  g.sessions = t.sessions;
  // Integer division truncates; e.g. 3 sessions totalling 10000 seconds average 3333. The max
  // guards against division by zero.
  g.average_session_seconds = t.length_sum / std::max<int64_t>(t.sessions, 1);
  g.share = share_of(t.seconds, share_total);
  for (const auto& [platform, seconds] : t.platforms) g.platforms.emplace_back(platform_name(platform), seconds);
  std::sort(g.platforms.begin(), g.platforms.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  return g;
}

namespace {

bool ranks_before(int64_t a_seconds, const std::string& a_name, int64_t b_seconds, const std::string& b_name) {
  if (a_seconds != b_seconds) return a_seconds > b_seconds;
  return a_name < b_name;
}

}  // namespace

std::vector<TopGame> TitleTally::ranked(int64_t share_total, const PlatformName& platform_name) const {
  std::vector<TopGame> out;
  out.reserve(order_.size());
  for (uint32_t slot : order_) out.push_back(finish(titles_[slot], share_total, platform_name));
  // A stable sort keeps first-counted order among titles with equal seconds and equal name.
  std::stable_sort(out.begin(), out.end(), [](const TopGame& a, const TopGame& b) {
    return ranks_before(a.seconds, a.name, b.seconds, b.name);
  });
  return out;
}

std::optional<TopGame> TitleTally::first(int64_t share_total, const PlatformName& platform_name) const {
  const Title* best = nullptr;
  for (uint32_t slot : order_) {
    const Title& t = titles_[slot];
    // The strict comparison keeps the earliest counted title among full ties, matching the order
    // the stable sort in ranked gives.
    if (!best || ranks_before(t.seconds, t.name, best->seconds, best->name)) best = &t;
  }
  if (!best) return std::nullopt;
  return finish(*best, share_total, platform_name);
}

std::vector<TopGame> rank_top_games(const std::vector<SessionHistoryRow>& rows, int64_t from, int64_t to,
                                    int64_t share_total) {
  TitleTally tally;
  PlatformKeys platforms;
  std::unordered_map<int64_t, uint32_t> slots;
  for (const auto& row : rows) {
    const int64_t overlap = std::min(row.end, to) - std::max(row.start, from);
    if (overlap < 1) continue;
    // Slots are handed out in the order each title_key is first seen, so they are dense from zero,
    // as TitleTally expects.
    auto [it, fresh] = slots.try_emplace(row.title_key, static_cast<uint32_t>(slots.size()));
    tally.add(it->second, row.title_key, row.display_name, row.art, platforms.number(row.platform), overlap,
              row.end - row.start);
  }
  return tally.ranked(share_total, platforms.names());
}
