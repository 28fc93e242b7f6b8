#include "analytics/day_grid.h"

#include <gtest/gtest.h>

#include <random>

#include "support/temp_dir.h"

namespace {

constexpr CalendarDate D(int y, int m, int d) { return CalendarDate{y, m, d}; }

struct Zone {
  const char* name;
  CalendarDate first, last;  // around its clock changes
};

// Berlin loses an hour at 02:00 and repeats one at 03:00; São Paulo skipped midnight on
// 4 November 2018 and repeated 23:00 on 16 February 2019; Havana repeated midnight on
// 5 November 2023; Kolkata keeps a half-hour offset.
const Zone kZones[] = {
    {"Europe/Berlin", D(2025, 3, 25), D(2025, 11, 2)},
    {"America/Sao_Paulo", D(2018, 10, 30), D(2019, 2, 20)},
    {"America/Havana", D(2023, 3, 10), D(2023, 11, 10)},
    {"Asia/Kolkata", D(2024, 1, 1), D(2024, 1, 20)},
};

TEST(DayGrid, DaysBeginAtLocalMidnight) {
  for (const Zone& z : kZones) {
    ScopedTimeZone tz(z.name);
    DayGrid grid(z.first, z.last);
    ASSERT_EQ(grid.size(), static_cast<size_t>(days_between(z.first, z.last) + 1)) << z.name;
    for (size_t i = 0; i <= grid.size(); ++i)
      ASSERT_EQ(grid.start(i), local_midnight(add_days(z.first, static_cast<int64_t>(i)))) << z.name << " day " << i;
    for (size_t i = 0; i < grid.size(); ++i) {
      EXPECT_EQ(grid.day_of(grid.start(i)), i) << z.name;
      EXPECT_EQ(grid.day_of(grid.start(i + 1) - 1), i) << z.name;
    }
    EXPECT_EQ(grid.day_of(grid.start(0) - 86'400 * 3), 0u);
    EXPECT_EQ(grid.day_of(grid.start(grid.size()) + 86'400 * 3), grid.size() - 1);
  }
}

// Random spans cut along the grid give split_by_local_day's pieces, and their hours give the
// cells that stepping through the zone rules gives.
TEST(DayGrid, PiecesAndHoursMatchTheZoneRules) {
  std::mt19937_64 rng(7);
  for (const Zone& z : kZones) {
    ScopedTimeZone tz(z.name);
    DayGrid grid(z.first, z.last);
    const int64_t lo = grid.start(0), hi = grid.start(grid.size());
    std::uniform_int_distribution<int64_t> when(lo, hi - 1), length(1, 3 * 86'400);
    HourMatrix by_grid{}, by_rules{};
    for (int n = 0; n < 3'000; ++n) {
      const int64_t from = when(rng), to = std::min(from + length(rng), hi);
      std::vector<DayPiece> pieces;
      grid.for_each_piece(from, to, [&](size_t day, int64_t a, int64_t b) {
        pieces.push_back({grid.date(day), b - a});
        grid.add_hours(by_grid, day, a, b);
      });
      ASSERT_EQ(pieces, split_by_local_day(from, to)) << z.name << " " << from << ".." << to;
      add_span_to_pattern(by_rules, from, to);
    }
    EXPECT_EQ(by_grid, by_rules) << z.name;
  }
}

TEST(DayGrid, PartsOutsideTheGridGoToItsEnds) {
  ScopedTimeZone tz("Europe/Berlin");
  DayGrid grid(D(2025, 3, 29), D(2025, 3, 31));
  std::vector<std::pair<size_t, int64_t>> parts;
  grid.for_each_piece(grid.start(0) - 100, grid.start(3) + 50,
                      [&](size_t day, int64_t a, int64_t b) { parts.emplace_back(day, b - a); });
  EXPECT_EQ(parts, (std::vector<std::pair<size_t, int64_t>>{{0, 86'500}, {1, 82'800}, {2, 86'450}}));
  parts.clear();
  grid.for_each_piece(50, 40, [&](size_t day, int64_t a, int64_t b) { parts.emplace_back(day, b - a); });
  EXPECT_TRUE(parts.empty());
}

}  // namespace
