#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "library/epic_platform_info.h"
#include "library/epic_scan.h"
#include "library/steam_scan.h"
#include "support/library_fakes.h"
#include "support/test_db.h"

namespace {

// Counts how many scans are inside a locator call at once; each call lingers so that scans
// without a common lock would meet there.
struct Overlap {
  mutable std::atomic<int> inside{0};
  mutable std::atomic<int> most{0};
  void visit() const {
    const int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --inside;
  }
};

class SlowSteamLocator final : public SteamLocator {
 public:
  explicit SlowSteamLocator(const Overlap& o) : overlap_(o) {}
  std::vector<std::filesystem::path> candidate_roots() const override {
    overlap_.visit();
    return {};
  }
  std::optional<std::string> registry_value(std::string_view) const override { return std::nullopt; }

 private:
  const Overlap& overlap_;
};

class SlowEpicLocator final : public EpicLocator {
 public:
  explicit SlowEpicLocator(const Overlap& o) : overlap_(o) {}
  std::vector<EpicDataCandidate> data_folder_candidates() const override {
    overlap_.visit();
    return {};
  }
  std::vector<std::filesystem::path> legendary_dirs() const override { return {}; }
  std::filesystem::path home() const override { return {}; }

 private:
  const Overlap& overlap_;
};

// The tracker's periodic rescan and the commands "rescan_games", "refresh_game_data" and
// "epic_rescan" all go through these scans; run together they take turns, so the last scan to
// finish is always a whole one.
TEST(ScanLock, RescansNeverOverlap) {
  Overlap overlap;
  SlowSteamLocator steam(overlap);
  SlowEpicLocator epic(overlap);
  Database db = open_test_database();
  Mutex db_mutex;
  FakeClock clock;
  LibraryState state;
  LibraryContext ctx{state, db_mutex, db, clock, steam, epic};

  std::vector<std::thread> scans;
  for (int i = 0; i < 3; ++i) {
    scans.emplace_back([&] { scan_steam_library(ctx); });
    scans.emplace_back([&] { rescan_epic(ctx); });
  }
  for (auto& t : scans) t.join();
  EXPECT_EQ(overlap.most.load(), 1);
}

}  // namespace
