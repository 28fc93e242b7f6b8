#include "wrapped/wrapped_period.h"

#include <gtest/gtest.h>

namespace {

constexpr CalendarDate D(int y, int m, int d) { return CalendarDate{y, m, d}; }

struct PeriodCase {
  const char* key;
  CalendarDate today;
  std::optional<std::string> start, end;
  const char* first;
  const char* last;
  int64_t day_count;
  bool in_progress;
  const char* previous_first;
  const char* previous_last;
};

TEST(WrappedPeriod, DatesOfEachKeyAndTheirPreviousPeriod) {
  const PeriodCase cases[] = {
      // A running month against as many days at the start of the month before.
      {"this_month", D(2025, 12, 13), {}, {}, "2025-12-01", "2025-12-13", 13, true, "2025-11-01", "2025-11-13"},
      // A complete month against as many days of the month before as fit into it.
      {"last_month", D(2025, 12, 13), {}, {}, "2025-11-01", "2025-11-30", 30, false, "2025-10-01", "2025-10-30"},
      {"last_month", D(2025, 4, 2), {}, {}, "2025-03-01", "2025-03-31", 31, false, "2025-02-01", "2025-02-28"},
      {"last_month", D(2024, 4, 2), {}, {}, "2024-03-01", "2024-03-31", 31, false, "2024-02-01", "2024-02-29"},
      {"last_month", D(2025, 1, 5), {}, {}, "2024-12-01", "2024-12-31", 31, false, "2024-11-01", "2024-11-30"},
      // A common year against the leap year before: one day short of its end.
      {"last_year", D(2026, 2, 1), {}, {}, "2025-01-01", "2025-12-31", 365, false, "2024-01-01", "2024-12-30"},
      {"last_year", D(2025, 2, 1), {}, {}, "2024-01-01", "2024-12-31", 366, false, "2023-01-01", "2023-12-31"},
      {"this_year", D(2025, 3, 10), {}, {}, "2025-01-01", "2025-03-10", 69, true, "2024-01-01", "2024-03-09"},
      {"this_year", D(2025, 1, 1), {}, {}, "2025-01-01", "2025-01-01", 1, true, "2024-01-01", "2024-01-01"},
      // Custom: the equally long span just before.
      {"custom", D(2025, 6, 1), "2025-03-10", "2025-03-10", "2025-03-10", "2025-03-10", 1, false, "2025-03-09",
       "2025-03-09"},
      {"custom", D(2025, 6, 1), "2025-05-01", "2025-05-31", "2025-05-01", "2025-05-31", 31, false, "2025-03-31",
       "2025-04-30"},
      // An end after today is cut at today and the period runs on.
      {"custom", D(2025, 6, 1), "2025-05-25", "2025-06-30", "2025-05-25", "2025-06-01", 8, true, "2025-05-17",
       "2025-05-24"},
      {"custom", D(2025, 6, 1), "2025-05-25", "2025-06-01", "2025-05-25", "2025-06-01", 8, true, "2025-05-17",
       "2025-05-24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " on " + format_date(c.today) + " " + c.start.value_or(""));
    auto request = check_wrapped_request(c.key, c.start, c.end);
    ASSERT_TRUE(request) << request.error().text;
    auto period = resolve_wrapped_period(*request, c.today);
    ASSERT_TRUE(period) << period.error().text;
    EXPECT_EQ(format_date(period->start_date), c.first);
    EXPECT_EQ(format_date(period->end_date), c.last);
    EXPECT_EQ(period->day_count, c.day_count);
    EXPECT_EQ(period->in_progress, c.in_progress);
    const DateSpan previous = previous_wrapped_span(*period);
    EXPECT_EQ(format_date(previous.first), c.previous_first);
    EXPECT_EQ(format_date(previous.last), c.previous_last);
  }
}

TEST(WrappedPeriod, RefusalsInTheirOrder) {
  struct Case {
    std::string key;
    std::optional<std::string> start, end;
    const char* error;
  };
  const Case cases[] = {
      {"Last_month", {}, {}, "Unbekannter Zeitraum: Last_month"},
      {"", {}, {}, "Unbekannter Zeitraum: "},
      {"week", "2025-01-01", "2025-01-02", "Unbekannter Zeitraum: week"},
      {"custom", {}, "2025-01-02", "Startdatum und Enddatum werden benötigt"},
      {"custom", "2025-01-01", {}, "Startdatum und Enddatum werden benötigt"},
      {"custom", "", "2025-01-02", "Startdatum und Enddatum werden benötigt"},
      {"custom", "2025-02-30", "2025-03-02", "Startdatum und Enddatum werden benötigt"},
      {"custom", "2025-05-02", "2025-05-01", "Das Startdatum liegt nach dem Enddatum."},
      // A bad date wins over the order of the dates.
      {"custom", "2025-05-02", "1.5.2025", "Startdatum und Enddatum werden benötigt"},
  };
  for (const auto& c : cases) {
    auto request = check_wrapped_request(c.key, c.start, c.end);
    ASSERT_FALSE(request) << c.key;
    EXPECT_EQ(request.error().text, c.error);
  }
  // Fixed keys ignore what comes with them.
  EXPECT_TRUE(check_wrapped_request("this_year", "nonsense", std::nullopt));

  auto tomorrow = check_wrapped_request("custom", "2025-06-02", "2025-06-03");
  ASSERT_TRUE(tomorrow);
  auto future = resolve_wrapped_period(*tomorrow, D(2025, 6, 1));
  ASSERT_FALSE(future);
  EXPECT_EQ(future.error().text, "Der Zeitraum liegt in der Zukunft.");
  // Far before any session: a report, not a failure.
  auto ancient = check_wrapped_request("custom", "0001-01-01", "0001-01-31");
  ASSERT_TRUE(ancient);
  EXPECT_TRUE(resolve_wrapped_period(*ancient, D(2025, 6, 1)));
}

}  // namespace
