#pragma once
// The local days from one date to another with their first instants, worked out once so that a
// report finds the day of an instant by index instead of asking the zone rules per session.
// Day i covers [start(i), start(i + 1)); start(i) is local_midnight of its date. Cutting a span
// along the grid gives split_by_local_day's pieces wherever local dates never step back (a clock
// that goes back across midnight, which no zone in use does, would differ inside that hour).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analytics/activity_pattern.h"
#include "analytics/calendar.h"

class DayGrid {
 public:
  // first <= last.
  DayGrid(CalendarDate first, CalendarDate last);

  size_t size() const { return starts_.size() - 1; }
  CalendarDate first() const { return first_; }
  CalendarDate date(size_t day) const { return add_days(first_, static_cast<int64_t>(day)); }
  // day <= size(); start(size()) is the local midnight after the last day.
  int64_t start(size_t day) const { return starts_[day]; }
  // The day that holds the instant; instants outside the grid go to its first or last day.
  size_t day_of(int64_t instant) const;

  // Calls piece(day, part_start, part_end) for each day's part of [from, to), in time order; a part
  // before the first day counts on the first, one after the last day on the last.
  template <class Piece>
  void for_each_piece(int64_t from, int64_t to, Piece&& piece) const {
    if (from >= to) return;
    size_t day = day_of(from);
    const size_t last = size() - 1;
    while (from < to) {
      const int64_t boundary = day < last ? starts_[day + 1] : to;
      const int64_t piece_end = boundary < to ? boundary : to;
      if (piece_end > from) {
        piece(day, from, piece_end);
        from = piece_end;
      }
      if (day == last) break;
      ++day;
    }
  }

  // Adds [from, to), which lies inside `day`, to the weekday-by-hour cells: by arithmetic on a
  // plain day (24 whole local hours from 00:00), through the zone rules on a day the clocks change.
  void add_hours(HourMatrix& cells, size_t day, int64_t from, int64_t to) const;

 private:
  CalendarDate first_;
  size_t first_weekday_;
  std::vector<int64_t> starts_;
  std::vector<bool> plain_;
};
