// The window's thread names dates in German whatever the system's language; no other thread does.
#include "host/gtk/german_dates.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>

namespace {

// What the calendar shows: the month and weekday names and the first column of the week.
struct CalendarNames {
  std::string month;
  std::string weekday;
  int first_weekday = 0;
};

CalendarNames calendar_names() {
  std::tm december_first{};
  december_first.tm_year = 125;
  december_first.tm_mon = 11;
  december_first.tm_mday = 1;
  december_first.tm_wday = 1;
  char month[64] = {};
  char weekday[64] = {};
  std::strftime(month, sizeof month, "%OB", &december_first);
  std::strftime(weekday, sizeof weekday, "%a", &december_first);
  // As the calendar reckons it: 1 is Monday.
  const int first = nl_langinfo(_NL_TIME_FIRST_WEEKDAY)[0];
  const auto origin = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(nl_langinfo(_NL_TIME_WEEK_1STDAY)));
  const int week_1stday = origin == 19971201U ? 1 : 0;
  return {month, weekday, (week_1stday + first - 1) % 7};
}

TEST(GermanDates, TheCallingThreadNamesMonthsAndWeekdaysInGermanUnderAnEnglishSystem) {
  const std::string global = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C.UTF-8");
  std::optional<std::string> used;
  CalendarNames german;
  std::thread([&] {
    used = use_german_dates_on_this_thread();
    german = calendar_names();
  }).join();
  const CalendarNames other = calendar_names();
  std::setlocale(LC_ALL, global.c_str());
  if (!used) GTEST_SKIP() << "no German locale installed (scripts/install-deps generates de_DE.UTF-8)";
  EXPECT_EQ(german.month, "Dezember");
  EXPECT_EQ(german.weekday, "Mo");
  EXPECT_EQ(german.first_weekday, 1);
  EXPECT_EQ(other.month, "December");
  EXPECT_EQ(other.weekday, "Mon");
}

}  // namespace
