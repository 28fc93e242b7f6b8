/*
 * Tests the per-day session view in Berlin under a fake clock set to 20:00 on 12 March 2025.
 * load_day_sessions parses the date text, reads sessions from the fixture database and clips each
 * to the local day. serialize_day_sessions then gives the JSON checked here. The pure
 * list_day_sessions is also tested directly with explicit day bounds and now.
 */
#include "analytics/day_sessions.h"

#include <gtest/gtest.h>

#include "commands/report_json.h"

#include "analytics/calendar.h"
#include "support/fake_clock.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

// Dereferences the optional, so it must only get local times that exist in the zone.
int64_t at(int32_t y, int32_t m, int32_t d, int hour, int minute = 0) {
  return *local_to_unix(LocalDateTime{{y, m, d}, hour * 3'600 + minute * 60});
}

class DaySessionsTest : public ::testing::Test {
 protected:
  ScopedTimeZone tz{"Europe/Berlin"};
  Database db = open_play_database();
  FakeClock clock{at(2025, 3, 12, 20)};

  // A load failure is recorded as a test failure, and the helper returns an empty JSON value so
  // the test can go on.
  nlohmann::ordered_json day(const char* date) {
    auto loaded = load_day_sessions(db, clock, date);
    EXPECT_TRUE(loaded) << loaded.error().display();
    return loaded ? serialize_day_sessions(*loaded) : nlohmann::ordered_json();
  }
};

// A session from 23:00 to 01:00 gives each day 3'600 seconds, while totalSeconds stays the full
// 7'200. The key order of each serialized session is fixed.
TEST_F(DaySessionsTest, OvernightSessionIsSplitAtMidnight) {
  int64_t title = add_title(db, "Hades", "hades");
  add_game(db, {.platform = "steam", .app_id = 1145360, .name = "Hades", .title_id = title});
  int64_t id = add_session(
      db, {.app_id = 1145360, .game_name = "h", .started_at = at(2025, 3, 9, 23), .ended_at = at(2025, 3, 10, 1)});

  for (const char* date : {"2025-03-09", "2025-03-10"}) {
    auto j = day(date);
    EXPECT_EQ(j["date"], date);
    EXPECT_EQ(j["seconds"], 3'600) << date;
    ASSERT_EQ(j["sessions"].size(), 1u) << date;
    const auto& s = j["sessions"][0];
    EXPECT_EQ(s["id"], id);
    EXPECT_EQ(s["titleId"], title);
    EXPECT_EQ(s["secondsOnDay"], 3'600);
    EXPECT_EQ(s["totalSeconds"], 7'200);
    std::vector<std::string> keys;
    for (const auto& item : s.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "appId", "gameName", "platform", "startedAt", "endedAt",
                                              "lastSeenAt", "durationSeconds", "status", "titleId", "source", "device",
                                              "art", "editedAt", "endReason", "secondsOnDay", "totalSeconds"}));
  }
  // The day after the session ends lists nothing.
  EXPECT_TRUE(day("2025-03-11")["sessions"].empty());
}

// A running session is counted from 18:00 to the clock's 20:00, ignoring its last-seen time of
// 18:01.
TEST_F(DaySessionsTest, RunningSessionCountsUpToNow) {
  // Last seen long ago, but running: it counts until now (20:00).
  add_session(
      db,
      {.app_id = 7, .game_name = "Live", .started_at = at(2025, 3, 12, 18), .last_seen_at = at(2025, 3, 12, 18, 1)});
  auto j = day("2025-03-12");
  ASSERT_EQ(j["sessions"].size(), 1u);
  EXPECT_EQ(j["sessions"][0]["status"], "active");
  EXPECT_TRUE(j["sessions"][0]["endedAt"].is_null());
  EXPECT_EQ(j["sessions"][0]["secondsOnDay"], 7'200);
  EXPECT_EQ(j["sessions"][0]["totalSeconds"], 7'200);
  EXPECT_EQ(j["seconds"], 7'200);
}

// Sessions come out newest start first. One that ends exactly at the day's start is left out. The
// interrupted one with no end counts 12:00 to 12:20, i.e. 1'200 seconds.
TEST_F(DaySessionsTest, NewestFirstAndEdgesOfTheDay) {
  add_session(db,
              {.app_id = 1, .game_name = "Early", .started_at = at(2025, 3, 10, 9), .ended_at = at(2025, 3, 10, 10)});
  add_session(
      db, {.app_id = 2, .game_name = "Late", .started_at = at(2025, 3, 10, 21), .ended_at = at(2025, 3, 10, 21, 30)});
  // Ends exactly at the day's start: nothing on the day.
  add_session(db,
              {.app_id = 3, .game_name = "Before", .started_at = at(2025, 3, 9, 22), .ended_at = at(2025, 3, 10, 0)});
  // Never ended: counts to its last sighting.
  add_session(db, {.app_id = 4,
                   .game_name = "Lost",
                   .started_at = at(2025, 3, 10, 12),
                   .last_seen_at = at(2025, 3, 10, 12, 20),
                   .status = "interrupted"});
  auto j = day("2025-03-10");
  ASSERT_EQ(j["sessions"].size(), 3u);
  EXPECT_EQ(j["sessions"][0]["gameName"], "Late");
  EXPECT_EQ(j["sessions"][1]["gameName"], "Lost");
  EXPECT_EQ(j["sessions"][1]["secondsOnDay"], 1'200);
  EXPECT_EQ(j["sessions"][2]["gameName"], "Early");
  EXPECT_EQ(j["seconds"], 3'600 + 1'800 + 1'200);
}

// Each invalid input, the empty string included, is refused with the fixed German prefix followed
// by the input text.
TEST_F(DaySessionsTest, InvalidDateIsRefused) {
  for (const char* text : {"2025-13-01", "2025-02-30", "gestern", ""}) {
    auto reply = load_day_sessions(db, clock, text);
    ASSERT_FALSE(reply) << text;
    EXPECT_EQ(reply.error().display(), std::string("Ungültiges Datum: ") + text);
  }
}

// An unplayed day still gives an array for sessions, not null.
TEST_F(DaySessionsTest, DayWithoutPlay) {
  auto j = day("2024-12-31");
  EXPECT_EQ(j["seconds"], 0);
  EXPECT_TRUE(j["sessions"].is_array());
  EXPECT_TRUE(j["sessions"].empty());
}

// With the day from 1'000 to 2'000 and now at 1'500, session 1 is cut to 1'400..1'500, giving 100
// seconds on the day and in total. Session 2 starts after now, session 3 starts at instant 0 and
// session 4 has no length, so all three are dropped.
TEST(ListDaySessions, CutsAtNowAndDropsSessionsWithoutTime) {
  auto rec = [](int64_t id, int64_t start, std::optional<int64_t> end, int64_t seen, const char* status) {
    SessionRecord r;
    r.id = id;
    r.started_at = start;
    r.ended_at = end;
    r.last_seen_at = seen;
    r.status = status;
    return r;
  };
  const int64_t day_start = 1'000, day_end = 2'000, now = 1'500;
  auto out = list_day_sessions({rec(1, 1'400, 1'900, 1'900, "completed"),  // recorded end after now: cut at now
                                rec(2, 1'600, 1'700, 1'700, "completed"),  // starts after now
                                rec(3, 0, 1'200, 1'200, "completed"),      // starts at instant 0
                                rec(4, 900, 900, 900, "completed")},       // no length
                               day_start, day_end, now);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].record.id, 1);
  EXPECT_EQ(out[0].seconds_on_day, 100);
  EXPECT_EQ(out[0].total_seconds, 100);
}

}  // namespace
