/*
 * Tests range requests in two steps. check_range_request validates a key and its optional custom
 * dates against today and returns the first failing message. resolve_range then turns an accepted
 * request into dates, instants and a day count at a given moment and earliest history instant.
 * previous_period and history_covers pick the earlier span to compare with and decide whether the
 * recorded history reaches far enough into it.
 */
#include "analytics/analytics_range.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// Shorthand for building a calendar date.
constexpr CalendarDate D(int y, int m, int d) { return CalendarDate{y, m, d}; }

// Wednesday 12 March 2025, 14:00 in Berlin.
constexpr int64_t kNow = 1741784400;
constexpr CalendarDate kToday = D(2025, 3, 12);

// Each case expects the first check that fails, in this order: unknown key, missing or invalid
// custom date, end before start, start after today, then a length over 3,660 days. Keys other than
// custom never look at the dates.
TEST(AnalyticsRangeRequest, ChecksRunInTheirOrder) {
  struct Case {
    std::string key;
    std::optional<std::string> start, end;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"Today", {}, {}, "Unbekannter Zeitraum: Today"},
      {"", {}, {}, "Unbekannter Zeitraum: "},
      {"last 7", "2025-02-30", {}, "Unbekannter Zeitraum: last 7"},
      {"custom", std::nullopt, "2025-03-01", "Ungültiges Datum im Zeitraum."},
      {"custom", "2025-03-01", std::nullopt, "Ungültiges Datum im Zeitraum."},
      {"custom", "2025-02-30", "2025-03-01", "Ungültiges Datum im Zeitraum."},
      // An invalid end outranks an end before the start.
      {"custom", "2025-03-10", "2025-13-01", "Ungültiges Datum im Zeitraum."},
      {"custom", "2024-02-10", "2024-02-01", "Das Ende des Zeitraums liegt vor dem Beginn."},
      // Before the future check: a future end before a future start.
      {"custom", "2026-02-10", "2026-02-01", "Das Ende des Zeitraums liegt vor dem Beginn."},
      {"custom", "2025-03-13", "2025-03-20", "Der Zeitraum liegt in der Zukunft."},
      // The future check comes before the length check.
      {"custom", "2025-03-13", "2040-03-20", "Der Zeitraum liegt in der Zukunft."},
      {"custom", "2010-01-01", "2020-01-10", "Der Zeitraum darf höchstens zehn Jahre umfassen."},  // 3,661 days
      {"custom", "2010-01-01", "2020-01-09", ""},                                                  // 3,660 days
      {"custom", "2025-03-12", "2025-03-12", ""},
      {"custom", "2025-03-01", "2030-01-01", ""},  // an end after today is no error
      {"last30", "garbage", "2000-99-99", ""},     // other keys ignore the dates
  };
  for (const auto& c : cases) {
    auto r = check_range_request(c.key, c.start, c.end, kToday);
    // An empty expected text means the request must be accepted. Otherwise the whole AppError is
    // compared against one built from the exact message.
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.key << " " << c.start.value_or("-") << ": " << (r ? "" : r.error().text);
    } else {
      ASSERT_FALSE(r) << c.key << " " << c.start.value_or("-");
      EXPECT_EQ(r.error(), AppError::message(c.error));
    }
  }
}

// Every key resolves at one fixed moment. Rolling ranges end at now, week begins on Monday (3 days
// through Wednesday), month and year begin on their first day, and all begins at the date of the
// earliest session. A custom range that ended before today ends at the midnight after its last
// day. One that reaches past today is cut to today and to now.
TEST(AnalyticsRangeResolve, EveryKeyAtOneMoment) {
  ScopedTimeZone tz("Europe/Berlin");
  struct Case {
    std::string key;
    std::optional<std::string> start, end;
    CalendarDate first, last;
    int64_t end_instant;
    int64_t days;
  };
  const int64_t earliest = 1706742000 + 5 * 3'600;  // 1 February 2024, 05:00
  const Case cases[] = {
      {"today", {}, {}, kToday, kToday, kNow, 1},
      {"last7", {}, {}, D(2025, 3, 6), kToday, kNow, 7},
      {"last30", {}, {}, D(2025, 2, 11), kToday, kNow, 30},
      {"week", {}, {}, D(2025, 3, 10), kToday, kNow, 3},
      {"month", {}, {}, D(2025, 3, 1), kToday, kNow, 12},
      {"year", {}, {}, D(2025, 1, 1), kToday, kNow, 71},
      {"all", {}, {}, D(2024, 2, 1), kToday, kNow, 406},
      {"custom", "2025-02-01", "2025-02-28", D(2025, 2, 1), D(2025, 2, 28), 1740783600, 28},
      {"custom", "2025-03-01", "2025-04-30", D(2025, 3, 1), kToday, kNow, 12},
      {"custom", "2025-03-12", "2025-03-12", kToday, kToday, kNow, 1},
  };
  for (const auto& c : cases) {
    auto request = check_range_request(c.key, c.start, c.end, kToday);
    ASSERT_TRUE(request) << c.key;
    AnalyticsRange r = resolve_range(*request, kNow, earliest);
    SCOPED_TRACE(c.key + " " + c.start.value_or(""));
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.start_date, c.first);
    EXPECT_EQ(r.end_date, c.last);
    EXPECT_EQ(r.start, local_midnight(c.first));
    EXPECT_EQ(r.end, c.end_instant);
    EXPECT_EQ(r.day_count, c.days);
  }
  // With no history at all, all collapses to today alone, one day long.
  auto all = resolve_range(*check_range_request("all", {}, {}, kToday), kNow, std::nullopt);
  EXPECT_EQ(all.start_date, kToday);
  EXPECT_EQ(all.day_count, 1);
}

// The previous period has the same number of days right before the range. Its end is cut to the
// length of time the range has run so far, so a Wednesday-afternoon week is compared with Friday
// 00:00 to Sunday 14:00.
TEST(AnalyticsRangeResolve, PreviousPeriodCoversWhatTheRangeHasRun) {
  ScopedTimeZone tz("Europe/Berlin");
  auto range = [](std::string key, std::optional<std::string> s = {}, std::optional<std::string> e = {}) {
    return resolve_range(*check_range_request(std::move(key), s, e, kToday), kNow, std::nullopt);
  };
  // "week" on a Wednesday at 14:00: Friday to Sunday before, Friday 00:00 up to Sunday 14:00.
  auto week = previous_period(range("week"));
  ASSERT_TRUE(week);
  EXPECT_EQ(week->start_date, D(2025, 3, 7));
  EXPECT_EQ(week->end_date, D(2025, 3, 9));
  EXPECT_EQ(week->start, 1741302000);
  EXPECT_EQ(week->end, 1741525200);
  // A finished custom range compares whole days; the earlier period ends where the range begins.
  auto feb = previous_period(range("custom", "2025-02-01", "2025-02-28"));
  EXPECT_EQ(feb->start_date, D(2025, 1, 4));
  EXPECT_EQ(feb->end_date, D(2025, 1, 31));
  EXPECT_EQ(feb->end, 1738364400);
  // all has no previous period.
  EXPECT_FALSE(previous_period(range("all")));

  // Four fifths: the history must begin no later than the first fifth's end.
  const PreviousPeriod p{D(2025, 3, 2), D(2025, 3, 8), 1'000'000, 1'500'000};
  // For the span 1,000,000 to 1,500,000, one fifth is 100,000, so the first fifth ends at
  // 1,100,000. A history starting there covers the span, and one starting a second later does not.
  EXPECT_TRUE(history_covers(p, 1'100'000));
  EXPECT_FALSE(history_covers(p, 1'100'001));
  EXPECT_TRUE(history_covers(PreviousPeriod{{}, {}, 10, 14}, 10));  // 4 / 5 truncates to 0
  EXPECT_FALSE(history_covers(PreviousPeriod{{}, {}, 10, 14}, 11));
}

}  // namespace
