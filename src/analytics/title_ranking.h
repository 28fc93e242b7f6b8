#pragma once
// The title ranking of a time window, shared by the dashboard, the analytics report and the
// period summary: play time, sessions, average full length, share and platforms per title.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/art_ref.h"
#include "db/session_history.h"

struct TopGame {
  int64_t title_id = 0;
  std::string name;  // of the title's first counted row in history order
  ArtRef art;
  int64_t seconds = 0;
  int64_t sessions = 0;
  int64_t average_session_seconds = 0;                     // full lengths, not cut to the window
  double share = 0;                                        // percent of the caller's total, one decimal
  std::vector<std::pair<std::string, int64_t>> platforms;  // seconds desc, then key asc
};

// seconds / total as a percentage with one decimal (halves away from zero); 0 when total < 1.
double share_of(int64_t seconds, int64_t total);

// Tallies that count many rows take platform keys as small numbers; this names a number.
using PlatformName = std::function<const std::string&(uint32_t)>;

// Platform keys numbered in the order first seen.
class PlatformKeys {
 public:
  uint32_t number(std::string_view key);
  const std::string& operator[](uint32_t number) const { return keys_[number]; }
  PlatformName names() const {
    return [this](uint32_t n) -> const std::string& { return keys_[n]; };
  }

 private:
  std::vector<std::string> keys_;
};

// Counts rows into titles. A title is named by a small dense slot number that the caller picks
// (one per title); its id, name and art are taken when the slot is first counted.
class TitleTally {
 public:
  // One row with `overlap` (at least 1) seconds inside the window and its full length.
  void add(uint32_t slot, int64_t title_id, const std::string& name, const ArtRef& art, uint32_t platform,
           int64_t overlap, int64_t full_length);
  size_t count() const { return order_.size(); }
  // Every counted title, most played first, equal seconds by name (byte order).
  std::vector<TopGame> ranked(int64_t share_total, const PlatformName& platform_name) const;
  // The first title of ranked(), without ranking the rest.
  std::optional<TopGame> first(int64_t share_total, const PlatformName& platform_name) const;

 private:
  struct Title {
    int64_t title_id = 0;
    std::string name;
    ArtRef art;
    int64_t seconds = 0;
    int64_t sessions = 0;
    int64_t length_sum = 0;
    std::vector<std::pair<uint32_t, int64_t>> platforms;
  };
  TopGame finish(const Title& title, int64_t share_total, const PlatformName& platform_name) const;
  std::vector<Title> titles_;  // by slot; sessions 0 = not counted
  std::vector<uint32_t> order_;
};

// Every title with at least one second inside [from, to), most played first, equal seconds by
// name (byte order).
std::vector<TopGame> rank_top_games(const std::vector<SessionHistoryRow>& rows, int64_t from, int64_t to,
                                    int64_t share_total);
