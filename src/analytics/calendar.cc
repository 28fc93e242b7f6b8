/*
 * Converts between Unix instants and local calendar days by reading each instant as a wall key:
 * its local wall-clock time counted in seconds as if it were UTC. Date arithmetic then stays plain
 * integer division. Going back from a local reading to an instant tries the zone offsets around
 * the reading and keeps the earliest one that reads back, so a gap gives none and a repeated hour
 * gives its first instant. local_midnight and split_by_local_day build on this to cut spans at day
 * boundaries. The text helpers write and strictly parse the fixed four, two and two digit date
 * form.
 */
#include "analytics/calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <fmt/format.h>

namespace {

constexpr int64_t kDay = 86'400;

// Rounds toward negative infinity, unlike plain division: floor_div(-1, 86400) is -1, so one
// second before the epoch falls on the previous day, not on day zero.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds since 1970 of the wall-clock reading, as if it were UTC.
int64_t wall_key(CalendarDate date, int64_t seconds) { return days_from_civil(date) * kDay + seconds; }

// Local reading of an instant as a wall key; UTC when the C library cannot represent it.
int64_t local_key_of(int64_t instant) {
  std::time_t t = static_cast<std::time_t>(instant);
  std::tm tm{};
  // When the C library cannot read the instant, the instant itself is the key, so the reading
  // falls back to UTC.
  if (!localtime_r(&t, &tm)) return instant;
  CalendarDate d{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  return wall_key(d, tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

// How many seconds the local reading is ahead of UTC at that instant, for example 3,600 in a zone
// one hour east.
int64_t offset_at(int64_t instant) { return local_key_of(instant) - instant; }

// Every instant whose local reading equals `key`: try the offsets in force a day before, at
// and a day after, which covers any single transition near the reading.
std::optional<int64_t> earliest_instant_for_key(int64_t key) {
  std::optional<int64_t> best;
  for (int64_t probe : {key - kDay, key, key + kDay}) {
    int64_t candidate = key - offset_at(probe);
    // A candidate counts only if it reads back as the key. In a gap no candidate does and the
    // result is empty. In a repeated hour two offsets match and the smaller instant is kept.
    if (local_key_of(candidate) == key && (!best || candidate < *best)) best = candidate;
  }
  return best;
}

}  // namespace

int64_t days_from_civil(CalendarDate date) {
  int64_t y = date.year;
  const int64_t m = date.month;
  const int64_t d = date.day;
  // Years are counted from March so the leap day is the last day of its year; January and February
  // belong to the previous year.
  y -= m <= 2;
  // Eras are 400-year cycles of 146,097 days; floor_div puts years before 0 in the right era.
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The subtraction makes 1970-01-01 day zero: y 1969, era 4, yoe 369 and doy 306 give 584,388 +
  // 135,080 - 719,468 = 0.
  return era * 146097 + doe - 719468;
}

CalendarDate civil_from_days(int64_t z) {
  // Inverse of days_from_civil: shifts to the March-based count, then recovers the era, the year
  // of the era, the day of the year and the month.
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 were counted in the previous March-based year, so one is added back to their
  // year.
  return CalendarDate{static_cast<int32_t>(y + (m <= 2)), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

CalendarDate add_days(CalendarDate date, int64_t days) { return civil_from_days(days_from_civil(date) + days); }

int64_t days_between(CalendarDate from, CalendarDate to) { return days_from_civil(to) - days_from_civil(from); }

// Taking the remainder, adding 7 and taking it again keeps days before the epoch in 0..6.
int weekday_index(CalendarDate date) {
  // 1970-01-01 was a Thursday (index 3).
  return static_cast<int>(((days_from_civil(date) + 3) % 7 + 7) % 7);
}

int days_in_month(int32_t year, int32_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  // Indexes the table directly, so month must already be 1..12; is_valid_date checks the month
  // before it calls this.
  return kDays[month - 1];
}

bool is_valid_date(CalendarDate date) {
  return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= days_in_month(date.year, date.month);
}

// Makes the C library reread TZ, so later localtime_r calls follow a changed zone.
void refresh_local_time_zone() { tzset(); }

std::string local_time_zone_identity() {
  if (const char* tz = std::getenv("TZ")) return std::string("TZ=") + tz;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
  // When /etc/localtime is a link, its target names the zone.
  if (!error) return "link=" + target.string();
  std::ifstream file("/etc/localtime", std::ios::binary);
  if (!file) return "UTC";
  const std::string rules((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A copied zone file is named by a hash of its contents, so two files with equal rules give
  // equal identities.
  return fmt::format("file={:016x}", std::hash<std::string>{}(rules));
}

// floor_div keeps local readings before the epoch on the earlier date.
CalendarDate local_date_from_unix(int64_t instant) { return civil_from_days(floor_div(local_key_of(instant), kDay)); }

LocalDateTime local_datetime_from_unix(int64_t instant) {
  const int64_t key = local_key_of(instant);
  const int64_t day = floor_div(key, kDay);
  return LocalDateTime{civil_from_days(day), static_cast<int32_t>(key - day * kDay)};
}

std::optional<int64_t> local_to_unix(LocalDateTime local) {
  return earliest_instant_for_key(wall_key(local.date, local.seconds));
}

std::optional<int64_t> add_minutes(LocalDateTime local, int64_t minutes) {
  return earliest_instant_for_key(wall_key(local.date, local.seconds) + minutes * 60);
}

int64_t local_midnight(CalendarDate date) {
  LocalDateTime midnight{date, 0};
  if (auto t = local_to_unix(midnight)) return *t;
  // When midnight falls in a gap, the first existing minute up to three hours later starts the
  // day.
  for (int64_t minute = 1; minute <= 180; ++minute)
    if (auto t = add_minutes(midnight, minute)) return *t;
  // Last resort: the date's midnight read as UTC.
  return days_from_civil(date) * kDay;
}

CalendarDate next_day(CalendarDate date) { return add_days(date, 1); }

CalendarDate week_start(CalendarDate date) { return add_days(date, -weekday_index(date)); }

CalendarDate first_of_month(CalendarDate date) { return CalendarDate{date.year, date.month, 1}; }

CalendarDate first_of_next_month(CalendarDate date) {
  // December rolls over to January of the next year.
  if (date.month == 12) return CalendarDate{date.year + 1, 1, 1};
  return CalendarDate{date.year, date.month + 1, 1};
}

CalendarDate last_of_month(CalendarDate date) { return add_days(first_of_next_month(date), -1); }

CalendarDate first_of_year(CalendarDate date) { return CalendarDate{date.year, 1, 1}; }

std::vector<DayPiece> split_by_local_day(int64_t start, int64_t end) {
  std::vector<DayPiece> pieces;
  if (start >= end) return pieces;
  int64_t cursor = start;
  for (;;) {
    CalendarDate date = local_date_from_unix(cursor);
    // The one-second floor keeps the loop moving even where the rules put the next midnight
    // at or before the cursor.
    int64_t boundary = std::max(local_midnight(next_day(date)), cursor + 1);
    int64_t piece_end = std::min(boundary, end);
    pieces.push_back(DayPiece{date, piece_end - cursor});
    // The last piece is cut at end. Example: a span from 23:00 to 01:00 the next day gives (first
    // day, 3,600) and (next day, 3,600).
    if (boundary >= end) break;
    cursor = piece_end;
  }
  return pieces;
}

std::string format_date(CalendarDate date) {
  // Reports write thousands of dates; this avoids a formatted print per date.
  if (date.year < 0 || date.year > 9999) {
    // Years outside 0..9999 take the printf path, which can print more than four digits or a sign.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buf;
  }
  std::string text = "0000-00-00";
  auto put = [&](size_t at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  // Digits are written right to left over the zeros, so year 987 becomes 0987.
  put(0, date.year, 4);
  put(5, date.month, 2);
  put(8, date.day, 2);
  return text;
}

std::optional<CalendarDate> parse_date(std::string_view text) {
  // The dashes are checked first, so the digit reader only meets the digit positions.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t count) -> std::optional<int32_t> {
    int32_t v = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d) return std::nullopt;
  CalendarDate date{*y, *m, *d};
  // The digit form alone allows month 13, or a 31st in a 30-day month; is_valid_date rejects both.
  if (!is_valid_date(date)) return std::nullopt;
  return date;
}
