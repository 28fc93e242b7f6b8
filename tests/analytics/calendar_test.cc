/*
 * Tests the calendar helpers: date stepping and week starts, the strict YYYY-MM-DD text form, and
 * how local days and local times map to Unix seconds. The zone tests fix a time zone for their
 * scope with ScopedTimeZone. They cover Berlin's lost and repeated hours, a São Paulo day with no
 * midnight and a Havana day with two midnights.
 */
#include "analytics/calendar.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/temp_dir.h"

namespace {

// Arguments are year, month, day, in CalendarDate's field order.
constexpr CalendarDate D(int y, int m, int d) { return CalendarDate{y, m, d}; }

// The int64_t{0} start value makes std::accumulate add in int64_t rather than int.
int64_t total_seconds(const std::vector<DayPiece>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), int64_t{0},
                         [](int64_t s, const DayPiece& p) { return s + p.seconds; });
}

// 1 January 1970 was a Thursday and gives index 3, so Monday is 0, and week_start steps back to
// Monday even across a year boundary.
TEST(CalendarDates, StepsAndWeekStarts) {
  EXPECT_EQ(week_start(D(2025, 3, 3)), D(2025, 3, 3));    // Monday
  EXPECT_EQ(week_start(D(2025, 3, 9)), D(2025, 3, 3));    // Sunday
  EXPECT_EQ(week_start(D(2026, 1, 1)), D(2025, 12, 29));  // Thursday
  EXPECT_EQ(weekday_index(D(1970, 1, 1)), 3);
  EXPECT_EQ(first_of_next_month(D(2024, 12, 31)), D(2025, 1, 1));
  EXPECT_EQ(last_of_month(D(2024, 2, 10)), D(2024, 2, 29));
  // 2100 is divisible by 100 but not by 400, so its February has 28 days, unlike 2024.
  EXPECT_EQ(last_of_month(D(2100, 2, 10)), D(2100, 2, 28));
  EXPECT_EQ(first_of_month(D(2025, 7, 19)), D(2025, 7, 1));
  EXPECT_EQ(first_of_year(D(2025, 7, 19)), D(2025, 1, 1));
  EXPECT_EQ(next_day(D(2025, 2, 28)), D(2025, 3, 1));
  EXPECT_EQ(add_days(D(2025, 3, 1), -6), D(2025, 2, 23));
  // 2000-01-01 is day 10'957 after the epoch, plus 31 + 29 days gives 11'017 for 1 March, plus one
  // for 31 December 1969 gives 11'018.
  EXPECT_EQ(days_between(D(1969, 12, 31), D(2000, 3, 1)), 11'018);
  // The round trip must hold before the epoch and on a leap day of a year divisible by 400.
  EXPECT_EQ(civil_from_days(days_from_civil(D(1600, 2, 29))), D(1600, 2, 29));
}

// Formatting pads the year to four digits. Parsing accepts only exact two-digit month and day
// fields, with no sign, no surrounding spaces and no day past the month's end.
TEST(CalendarDates, TextForm) {
  EXPECT_EQ(format_date(D(2025, 3, 1)), "2025-03-01");
  EXPECT_EQ(format_date(D(987, 12, 5)), "0987-12-05");
  EXPECT_EQ(parse_date("2024-02-29"), D(2024, 2, 29));
  for (const char* bad : {"2025-02-30", "2023-02-29", "2025-13-01", "2025-04-31", "2025-00-10", "2025-1-01", "20250301",
                          "abcd-ef-gh", "", " 2025-03-01", "2025-03-01 ", "+025-03-01"})
    EXPECT_EQ(parse_date(bad), std::nullopt) << bad;
}

TEST(LocalDays, BerlinDaylightSavingDays) {
  ScopedTimeZone tz("Europe/Berlin");
  // 30 March 2025 loses an hour, 26 October 2025 repeats one.
  EXPECT_EQ(local_midnight(D(2025, 3, 30)), 1743289200);
  // The two midnights are 82'800 seconds apart, a 23-hour day.
  EXPECT_EQ(local_midnight(D(2025, 3, 31)), 1743372000);
  EXPECT_EQ(local_midnight(D(2025, 10, 26)), 1761429600);
  // These midnights are 90'000 seconds apart, a 25-hour day.
  EXPECT_EQ(local_midnight(D(2025, 10, 27)), 1761519600);
  EXPECT_EQ(local_date_from_unix(1743289200), D(2025, 3, 30));
  EXPECT_EQ(local_date_from_unix(1743289199), D(2025, 3, 29));

  auto spring = split_by_local_day(local_midnight(D(2025, 3, 29)), local_midnight(D(2025, 4, 1)));
  EXPECT_EQ(spring,
            (std::vector<DayPiece>{{D(2025, 3, 29), 86'400}, {D(2025, 3, 30), 82'800}, {D(2025, 3, 31), 86'400}}));
  auto autumn = split_by_local_day(local_midnight(D(2025, 10, 26)) + 600, local_midnight(D(2025, 10, 27)) + 60);
  EXPECT_EQ(autumn, (std::vector<DayPiece>{{D(2025, 10, 26), 90'000 - 600}, {D(2025, 10, 27), 60}}));

  // 02:30 does not exist on 30 March; 02:30 on 26 October exists twice (the earlier is CEST).
  EXPECT_EQ(local_to_unix({D(2025, 3, 30), 2 * 3600 + 1800}), std::nullopt);
  // add_minutes steps in wall-clock time: 00:00 plus 180 minutes is local 03:00, only two elapsed
  // hours after midnight because 02:00 to 03:00 is skipped.
  EXPECT_EQ(add_minutes({D(2025, 3, 30), 0}, 180), 1743289200 + 2 * 3600);
  // The ambiguous time resolves to its earlier occurrence, 2.5 elapsed hours after midnight.
  EXPECT_EQ(local_to_unix({D(2025, 10, 26), 2 * 3600 + 1800}), 1761429600 + 2 * 3600 + 1800);
}

TEST(LocalDays, SaoPauloDayWithoutMidnight) {
  ScopedTimeZone tz("America/Sao_Paulo");
  // 4 November 2018: 00:00 jumped to 01:00 (UTC-2), i.e. 03:00 UTC.
  EXPECT_EQ(local_to_unix({D(2018, 11, 4), 0}), std::nullopt);
  // With no 00:00 that day, local_midnight gives the day's first existing instant, 01:00 local.
  EXPECT_EQ(local_midnight(D(2018, 11, 4)), 1541300400);
  EXPECT_EQ(local_midnight(D(2018, 11, 3)), 1541214000);
  // 23:30 on the 3rd to 01:30 on the 4th: the 3rd's piece ends at that first instant.
  auto pieces = split_by_local_day(1541298600, 1541300400 + 1800);
  EXPECT_EQ(pieces, (std::vector<DayPiece>{{D(2018, 11, 3), 1800}, {D(2018, 11, 4), 1800}}));
}

TEST(LocalDays, HavanaDayWithTwoMidnights) {
  ScopedTimeZone tz("America/Havana");
  // 5 November 2023: 01:00 (UTC-4) went back to 00:00 (UTC-5); the first midnight counts.
  EXPECT_EQ(local_midnight(D(2023, 11, 5)), 1699156800);
  // One hour later is the repeated midnight, and it still belongs to the 5th.
  EXPECT_EQ(local_date_from_unix(1699160400), D(2023, 11, 5));
  // The 5th runs 90'000 seconds from its first midnight to the 6th's, and the span adds a minute
  // on each side.
  auto pieces = split_by_local_day(1699156800 - 60, 1699246800 + 60);
  EXPECT_EQ(pieces, (std::vector<DayPiece>{{D(2023, 11, 4), 60}, {D(2023, 11, 5), 90'000}, {D(2023, 11, 6), 60}}));
}

TEST(LocalDays, SplitCases) {
  ScopedTimeZone tz("Europe/Berlin");
  // An empty or reversed span yields no pieces.
  EXPECT_TRUE(split_by_local_day(100, 100).empty());
  EXPECT_TRUE(split_by_local_day(200, 100).empty());
  int64_t noon = local_midnight(D(2025, 6, 10)) + 12 * 3600;
  EXPECT_EQ(split_by_local_day(noon, noon + 60), (std::vector<DayPiece>{{D(2025, 6, 10), 60}}));
  int64_t late = local_midnight(D(2025, 6, 11)) - 1800;
  EXPECT_EQ(split_by_local_day(late, late + 3600),
            (std::vector<DayPiece>{{D(2025, 6, 10), 1800}, {D(2025, 6, 11), 1800}}));
  // From noon on 10 June to just past noon on the 13th gives pieces for the 10th through the 13th.
  // With no clock change in June the seconds add up exactly.
  auto long_span = split_by_local_day(noon, noon + 3 * 86'400 + 5);
  EXPECT_EQ(long_span.size(), 4u);
  EXPECT_EQ(total_seconds(long_span), 3 * 86'400 + 5);
}

}  // namespace
