/*
 * Precomputes the start instant of each local day in a date range, plus the end of the last day,
 * so instants map to days and spans spread cheaply into weekday-by-hour cells. A day is marked
 * plain when it begins and ends at a true local midnight and lasts 86,400 seconds. Only plain days
 * take the direct hour-by-hour path in add_hours; any other span goes to add_span_to_pattern.
 */
#include "analytics/day_grid.h"

#include <algorithm>

namespace {

constexpr int64_t kDay = 86'400;

int64_t wall_seconds(const LocalDateTime& t) { return days_from_civil(t.date) * kDay + t.seconds; }

bool reads_midnight(const LocalDateTime& t, CalendarDate date) { return t.date == date && t.seconds == 0; }

}  // namespace

DayGrid::DayGrid(CalendarDate first, CalendarDate last)
    : first_(first), first_weekday_(static_cast<size_t>(weekday_index(first))) {
  // A last date before first still gives one day. starts_ holds one entry more than there are
  // days, the extra one being the end of the final day.
  const int64_t days = std::max<int64_t>(days_between(first, last) + 1, 1);
  starts_.resize(static_cast<size_t>(days) + 1);
  plain_.resize(static_cast<size_t>(days));
  std::vector<bool> at_midnight(starts_.size());

  // Most days begin at the offset the previous midnight had: one reading confirms it. Where it
  // does not (a clock change), the day's start comes from local_midnight itself.
  CalendarDate date = first;
  starts_[0] = local_midnight(date);
  LocalDateTime reading = local_datetime_from_unix(starts_[0]);
  at_midnight[0] = reads_midnight(reading, date);
  int64_t offset = wall_seconds(reading) - starts_[0];
  for (size_t i = 1; i < starts_.size(); ++i) {
    date = next_day(date);
    // Guesses the next midnight with the previous day's offset. Without a clock change the reading
    // confirms it and local_midnight is not needed.
    const int64_t candidate = days_from_civil(date) * kDay - offset;
    reading = local_datetime_from_unix(candidate);
    if (reads_midnight(reading, date)) {
      starts_[i] = candidate;
      at_midnight[i] = true;
      continue;
    }
    starts_[i] = local_midnight(date);
    reading = local_datetime_from_unix(starts_[i]);
    at_midnight[i] = reads_midnight(reading, date);
    // After a clock change the new offset is carried forward to the following days.
    offset = wall_seconds(reading) - starts_[i];
  }
  // A day is plain only when both of its ends read as midnight and it lasts exactly 86,400
  // seconds.
  for (size_t i = 0; i < plain_.size(); ++i)
    plain_[i] = at_midnight[i] && at_midnight[i + 1] && starts_[i + 1] - starts_[i] == kDay;
}

size_t DayGrid::day_of(int64_t instant) const {
  const size_t last = size() - 1;
  // Instants before the second start fall on day 0, and those from the last start on fall on the
  // last day, so values outside the range clamp to its ends.
  if (instant < starts_[1]) return 0;
  if (instant >= starts_[last]) return last;
  // Days are 24 hours give or take a clock change: guess, then step to the right one.
  int64_t guess = (instant - starts_[0]) / kDay;
  // The guess is clamped into range; the loops then move it to the day whose start is at or before
  // the instant and whose next start is after it.
  size_t day = static_cast<size_t>(std::clamp<int64_t>(guess, 0, static_cast<int64_t>(last)));
  while (day > 0 && instant < starts_[day]) --day;
  while (day < last && instant >= starts_[day + 1]) ++day;
  return day;
}

void DayGrid::add_hours(HourMatrix& cells, size_t day, int64_t from, int64_t to) const {
  // Days that are not plain, and spans that reach outside the day, go to add_span_to_pattern.
  if (!plain_[day] || from < starts_[day] || to > starts_[day + 1]) {
    add_span_to_pattern(cells, from, to);
    return;
  }
  // The row is the weekday: first_weekday_ plus the day's offset from the first day, modulo 7.
  auto& row = cells[static_cast<size_t>((first_weekday_ + day) % 7)];
  const int64_t base = starts_[day];
  while (from < to) {
    const int64_t hour = (from - base) / 3'600;
    // Each step stops at the next hour mark or at to: a span from 01:30 to 02:30 adds 1,800 to
    // hour 1 and 1,800 to hour 2.
    const int64_t step = std::min(base + (hour + 1) * 3'600, to);
    row[static_cast<size_t>(hour)] += step - from;
    from = step;
  }
}
