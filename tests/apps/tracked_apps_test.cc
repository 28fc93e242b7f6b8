/*
 * Checks the tracked-app list read from a fresh test database, and local_day_start. The first two
 * tests load the seeded rows through load_tracked_apps. They show that a non-integer enabled
 * column fails the whole load, while any nonzero integer reads as true. The other tests pin a time
 * zone with ScopedTimeZone and compare local_day_start against known instants. There, the first
 * argument counts calendar days back from the second.
 */
#include "apps/tracked_apps.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

TEST(TrackedApps, FreshDatabaseHasTheEightBuiltIns) {
  Database db = open_test_database();
  auto apps = load_tracked_apps(db);
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->size(), 8u);
  EXPECT_EQ((*apps)[0], (TrackedApp{1, "spotify.exe", "Spotify", "media", true}));
  EXPECT_EQ((*apps)[7], (TrackedApp{8, "obs64.exe", "OBS Studio", "running", false}));
  int enabled = 0;
  // enabled is a bool, so adding it counts the rows that are switched on: three of the eight.
  for (const auto& a : *apps) enabled += a.enabled;
  EXPECT_EQ(enabled, 3);
}

TEST(TrackedApps, NonIntegerEnabledFailsTheLoad) {
  Database db = open_test_database();
  ASSERT_TRUE(db.exec("UPDATE tracked_apps SET enabled = 'yes' WHERE id = 2"));
  EXPECT_FALSE(load_tracked_apps(db));
  ASSERT_TRUE(db.exec("UPDATE tracked_apps SET enabled = 7 WHERE id = 2"));
  // at(1) is the row with id 2, because rows come back in id order: index 0 holds id 1 and index 7
  // holds id 8.
  EXPECT_TRUE(load_tracked_apps(db)->at(1).enabled);
}

// 2024-03-31 in Berlin: clocks go from 02:00 to 03:00; midnight exists.
TEST(LocalDayStart, CalendarDaysAcrossDaylightSaving) {
  ScopedTimeZone tz("Europe/Berlin");
  const int64_t noon_apr2 = 1712052000;                  // 2024-04-02 12:00 CEST
  EXPECT_EQ(local_day_start(0, noon_apr2), 1712008800);  // 2024-04-02 00:00 CEST
  EXPECT_EQ(local_day_start(6, noon_apr2), 1711494000);  // 2024-03-27 00:00 CET
  // The span crosses the spring-forward night, so six calendar days are one hour short: 6 × 86400
  // − 3600 = 514800 seconds.
  EXPECT_EQ(local_day_start(0, noon_apr2) - local_day_start(6, noon_apr2), 6 * 86400 - 3600);
}

// Santiago skipped midnight on 2023-09-03 (00:00 -> 01:00); Havana repeated 00:00-01:00 on
// 2023-11-05 (01:00 -> 00:00).
TEST(LocalDayStart, SkippedAndRepeatedMidnight) {
  {
    ScopedTimeZone tz("America/Santiago");
    const int64_t afternoon_sep3 = 1693756800;  // 2023-09-03 13:00 -03
    EXPECT_EQ(local_day_start(0, afternoon_sep3), afternoon_sep3);
    EXPECT_EQ(local_day_start(1, afternoon_sep3 + 86400), afternoon_sep3);
  }
  {
    ScopedTimeZone tz("America/Havana");
    const int64_t noon_nov5 = 1699203600;
    EXPECT_EQ(local_day_start(0, noon_nov5), 1699156800);  // the earlier of the two midnights
  }
}

}  // namespace
