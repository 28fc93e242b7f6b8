/*
 * Drives the state_bodies command bodies against an AppState built by TrackerFixture, whose fake
 * clock gives now and whose fake process and window lists stand in for the system. Write bodies
 * answer a reply together with the events to emit, while read bodies answer JSON directly.
 */
#include "commands/state_bodies.h"

#include <gtest/gtest.h>

#include "support/play_fixture.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

class StateBodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.clock->now = 1'714'600'000;  // 2024-05-01 23:46:40 in Berlin
    // The seed goes through state().db directly, so it takes the same db_mutex that guards it.
    std::lock_guard lock(fx.state->db_mutex);
    title = add_title(fx.state->db, "Portal 2", "portal 2");
    add_game(fx.state->db, {.platform = "steam", .app_id = 620, .name = "Portal 2", .title_id = title});
  }
  ScopedTimeZone tz{"Europe/Berlin"};
  TrackerFixture fx;
  AppState& state() { return *fx.state; }
  int64_t title = 0;
};

TEST_F(StateBodiesTest, ManualSessionRoundTripThroughTheTimeline) {
  const int64_t now = fx.clock->now;
  auto added = state_bodies::add_manual_session(state(), title, "steam", now - 3'600, now - 60);
  ASSERT_TRUE(added.has_value()) << added.error().display();
  const int64_t id = added->reply["id"];

  // Today starts at local midnight, 85600 s before now, so a session from now - 3600 is listed;
  // with one session there is no next cursor.
  auto today = state_bodies::get_timeline(state(), "steam", "today", std::nullopt, std::nullopt);
  ASSERT_TRUE(today.has_value());
  ASSERT_EQ((*today)["sessions"].size(), 1u);
  EXPECT_EQ((*today)["sessions"][0], added->reply);
  EXPECT_TRUE((*today)["next"].is_null());

  // The edit is stamped with the fake clock's now and reports the sessions-changed event.
  auto edited = state_bodies::update_session(state(), id, now - 7'200, now - 3'600);
  ASSERT_TRUE(edited.has_value()) << edited.error().display();
  EXPECT_EQ(edited->reply["editedAt"], now);
  EXPECT_EQ(edited->events, std::vector<std::string>{"sessions-changed"});

  auto deleted = state_bodies::delete_session(state(), id);
  ASSERT_TRUE(deleted.has_value());
  auto empty = state_bodies::get_timeline(state(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->dump(), R"({"sessions":[],"next":null})");

  // Platform names are matched exactly, so Steam with a capital is refused.
  auto refused = state_bodies::get_timeline(state(), "Steam", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "Unbekannte Plattform: Steam");
}

// Pausing is read back as paused, while set_app_tracking flips the app_tracking flag; the seven
// days run oldest first, each at a local midnight, the last being today's.
TEST_F(StateBodiesTest, AppsOverviewUsesLocalDaysAndTheSwitches) {
  state().tracking_paused = true;
  ASSERT_TRUE(state_bodies::set_app_tracking(state(), true).has_value());
  EXPECT_TRUE(state().app_tracking.load());
  auto overview = state_bodies::get_apps_overview(state());
  ASSERT_TRUE(overview.has_value());
  EXPECT_EQ((*overview)["enabled"], true);
  EXPECT_EQ((*overview)["paused"], true);
  EXPECT_EQ((*overview)["days"][6]["dayStart"], 1'714'514'400);  // 2024-05-01 00:00 in Berlin
  EXPECT_EQ((*overview)["days"][0]["dayStart"], 1'714'514'400 - 6 * 86'400);
  EXPECT_EQ((*overview)["apps"].size(), 8u);
}

// A process and a window sharing pid 50 become one candidate with the window's title; the exe name
// comes out as krita.exe.
TEST_F(StateBodiesTest, CandidatesFromThePlatformListers) {
  ProcessInfo p;
  p.exe_name = "Krita";
  p.pid = 50;
  fx.processes->processes.push_back(p);
  fx.windows->windows.push_back({.title = "Krita - Bild", .pid = 50, .visible = true});
  auto candidates = state_bodies::get_app_candidates(state());
  ASSERT_TRUE(candidates.has_value());
  EXPECT_EQ(candidates->dump(), R"([{"exeName":"krita.exe","title":"Krita - Bild"}])");
}

// The lock is held only inside the block, so the bodies below run without it.
TEST_F(StateBodiesTest, TitleAndLibraryBodies) {
  {
    std::lock_guard lock(state().db_mutex);
    add_game(state().db, {.platform = "epic", .app_id = 7, .name = "Portal 2", .title_id = title});
  }
  // Splitting epic 7 off answers the new title's id, which is then merged back into Portal 2;
  // ignoring steam 620 afterwards emits library-changed.
  auto split = state_bodies::split_title_entry(state(), "epic", 7);
  ASSERT_TRUE(split.has_value()) << split.error().display();
  auto merged = state_bodies::merge_titles(state(), split->reply.get<int64_t>(), title);
  ASSERT_TRUE(merged.has_value()) << merged.error().display();
  auto ignored = state_bodies::set_game_ignored(state(), 620, true, std::nullopt);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ(ignored->events, std::vector<std::string>{"library-changed"});
}

}  // namespace
