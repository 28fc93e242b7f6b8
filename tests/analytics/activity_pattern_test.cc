/*
 * Tests the weekday-by-hour activity matrix in Berlin time, so local hours and clock changes are
 * fixed. clamp_pattern_days bounds the requested window. compute_activity_pattern splits each
 * session span at full local hours inside a window [from, to). load_activity_pattern reads the
 * stored history at a fake clock, and its reply is checked through the serialized JSON.
 */
#include "analytics/activity_pattern.h"

#include <gtest/gtest.h>

#include "commands/report_json.h"

#include "analytics/calendar.h"
#include "support/fake_clock.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

// Turns a local wall-clock time into a Unix instant. The optional is dereferenced unchecked, so
// callers must pass a time that exists in the current zone.
int64_t at(int32_t y, int32_t m, int32_t d, int hour, int minute = 0) {
  return *local_to_unix(LocalDateTime{{y, m, d}, hour * 3'600 + minute * 60});
}

// A history row with a fixed title key; the pattern looks only at start and end.
SessionHistoryRow span(int64_t start, int64_t end) {
  SessionHistoryRow r;
  r.title_key = 1;
  r.start = start;
  r.end = end;
  return r;
}

// Adds up all 7 × 24 cells, to show that no seconds fall outside the window or are counted twice.
int64_t sum(const HourMatrix& m) {
  int64_t s = 0;
  for (const auto& row : m)
    for (int64_t c : row) s += c;
  return s;
}

// Any request below 7 becomes 7, values from 7 to 3,660 stay, and anything larger is capped at
// 3,660.
TEST(ActivityPattern, DaysAreClamped) {
  struct Case {
    int64_t in, out;
  } cases[] = {{-3, 7}, {0, 7}, {1, 7}, {7, 7}, {84, 84}, {3'660, 3'660}, {5'000, 3'660}, {100'000, 3'660}};
  for (auto c : cases) EXPECT_EQ(clamp_pattern_days(c.in), c.out) << c.in;
}

// 10:30 to 12:15 on a Monday gives 1,800 s in hour 10, a full 3,600 in hour 11 and 900 in hour 12.
// The row index 0 shows the matrix is Monday-first.
TEST(ActivityPattern, SplitsAtFullLocalHours) {
  ScopedTimeZone tz("Europe/Berlin");
  // 2025-03-03 is a Monday.
  auto m = compute_activity_pattern({span(at(2025, 3, 3, 10, 30), at(2025, 3, 3, 12, 15))}, 0, INT64_MAX);
  EXPECT_EQ(m[0][10], 1'800);
  EXPECT_EQ(m[0][11], 3'600);
  EXPECT_EQ(m[0][12], 900);
  EXPECT_EQ(sum(m), 6'300);
}

// The Sunday hour of the session lies before the window, so row 6, hour 23 stays empty. Only the
// 20 minutes of Monday inside the window count.
TEST(ActivityPattern, WindowCutsBothEnds) {
  ScopedTimeZone tz("Europe/Berlin");
  // Sunday 23:00 to Monday 01:00, window from Monday 00:00 to 00:20.
  auto m =
      compute_activity_pattern({span(at(2025, 3, 2, 23), at(2025, 3, 3, 1))}, at(2025, 3, 3, 0), at(2025, 3, 3, 0, 20));
  EXPECT_EQ(m[6][23], 0);
  EXPECT_EQ(m[0][0], 1'200);
  EXPECT_EQ(sum(m), 1'200);
}

// On the fall-back day, three real hours from 01:30 give 1,800 s in hour 1, 7,200 s in the
// repeated hour 2 (both passes) and 1,800 s in hour 3. On the spring day, one real hour covers
// 01:30 to 03:30 local, and the skipped hour 2 stays 0.
TEST(ActivityPattern, DaylightSavingDays) {
  ScopedTimeZone tz("Europe/Berlin");
  // 2025-10-26 (Sunday): 03:00 falls back to 02:00, so 01:30 to 03:30 lasts three hours.
  int64_t start = at(2025, 10, 26, 1, 30);
  auto back = compute_activity_pattern({span(start, start + 3 * 3'600)}, 0, INT64_MAX);
  EXPECT_EQ(back[6][1], 1'800);
  EXPECT_EQ(back[6][2], 7'200);
  EXPECT_EQ(back[6][3], 1'800);
  // 2025-03-30 (Sunday): 02:00 jumps to 03:00; 01:30 to 03:30 local is one hour.
  int64_t spring = at(2025, 3, 30, 1, 30);
  auto fwd = compute_activity_pattern({span(spring, spring + 3'600)}, 0, INT64_MAX);
  EXPECT_EQ(fwd[6][1], 1'800);
  EXPECT_EQ(fwd[6][2], 0);
  EXPECT_EQ(fwd[6][3], 1'800);
}

// A request of 1 day is clamped to 7. Monday 18:00 to 19:00 gives 3,600 s, and the running
// Wednesday session is cut at now to 1,800 s, for a total of 5,400 and a largest cell of 3,600.
// The 5 March session lies before the window start and is only added, with 3,600 s, once the
// window widens.
TEST(ActivityPattern, ReplyOverTheHistory) {
  ScopedTimeZone tz("Europe/Berlin");
  Database db = open_play_database();
  const int64_t now = at(2025, 3, 12, 20);  // a Wednesday
  // Inside the 7-day window (from Thursday 2025-03-06 00:00), one running until now.
  add_session(db, {.app_id = 1, .game_name = "A", .started_at = at(2025, 3, 10, 18), .ended_at = at(2025, 3, 10, 19)});
  add_session(db, {.app_id = 1, .game_name = "A", .started_at = at(2025, 3, 12, 19, 30)});
  // Before the window.
  add_session(db, {.app_id = 2, .game_name = "B", .started_at = at(2025, 3, 5, 10), .ended_at = at(2025, 3, 5, 11)});

  auto pattern = load_activity_pattern(db, FakeClock(now), 1);
  ASSERT_TRUE(pattern) << pattern.error().display();
  const auto j = serialize_activity_pattern(*pattern);
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  // The serialized members come in this fixed order.
  EXPECT_EQ(keys, (std::vector<std::string>{"days", "matrix", "totalSeconds", "maxSeconds"}));
  EXPECT_EQ(j["days"], 7);
  ASSERT_EQ(j["matrix"].size(), 7u);
  ASSERT_EQ(j["matrix"][0].size(), 24u);
  EXPECT_EQ(j["matrix"][0][18], 3'600);
  EXPECT_EQ(j["matrix"][2][19], 1'800);
  EXPECT_EQ(j["matrix"][2][10], 0);
  EXPECT_EQ(j["totalSeconds"], 5'400);
  EXPECT_EQ(j["maxSeconds"], 3'600);

  // The wide window reaches the older session; 100,000 days clamp to 3,660.
  auto wide = load_activity_pattern(db, FakeClock(now), 100'000);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->days, 3'660);
  EXPECT_EQ(wide->total_seconds, 9'000);
}

// An empty history still reports the requested day count, with zero totals and a zero maximum.
TEST(ActivityPattern, EmptyHistory) {
  Database db = open_play_database();
  auto pattern = load_activity_pattern(db, FakeClock(1'700'000'000), 84);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->days, 84);
  EXPECT_EQ(pattern->total_seconds, 0);
  EXPECT_EQ(pattern->max_seconds, 0);
}

}  // namespace
