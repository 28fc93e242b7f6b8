#pragma once
// Local calendar days of the machine's time zone, turned to and from instants (Unix seconds).
// Pure functions of their arguments and the zone rules; the rules are read through the C
// library (localtime_r), so a computation should call refresh_local_time_zone() once first to
// pick up a changed zone.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CalendarDate {
  int32_t year = 1970;
  int32_t month = 1;  // 1..12
  int32_t day = 1;    // 1..31
  auto operator<=>(const CalendarDate&) const = default;
};

// A local wall-clock time without offset: a date plus seconds since its midnight.
struct LocalDateTime {
  CalendarDate date;
  int32_t seconds = 0;
};

struct DayPiece {
  CalendarDate date;
  int64_t seconds = 0;
  bool operator==(const DayPiece&) const = default;
};

// Plain date arithmetic in the proleptic Gregorian calendar.
int64_t days_from_civil(CalendarDate date);
CalendarDate civil_from_days(int64_t days);
CalendarDate add_days(CalendarDate date, int64_t days);
// to - from, in days.
int64_t days_between(CalendarDate from, CalendarDate to);
// 0 = Monday .. 6 = Sunday.
int weekday_index(CalendarDate date);
bool is_valid_date(CalendarDate date);
int days_in_month(int32_t year, int32_t month);

void refresh_local_time_zone();
// What names the local zone the rules are read from: the TZ variable when set, else the zone
// file /etc/localtime links to (or its contents). Two equal identities cut days alike.
std::string local_time_zone_identity();

CalendarDate local_date_from_unix(int64_t instant);
// The local wall-clock reading of an instant (UTC when the zone rules cannot read it).
LocalDateTime local_datetime_from_unix(int64_t instant);
// The earliest instant whose local reading is `local`, or none in a gap.
std::optional<int64_t> local_to_unix(LocalDateTime local);
// The first instant of a local day: midnight (the earlier one when it repeats), else the first
// existing minute up to 03:00, else the date's midnight taken as UTC.
int64_t local_midnight(CalendarDate date);
std::optional<int64_t> add_minutes(LocalDateTime local, int64_t minutes);

CalendarDate next_day(CalendarDate date);
CalendarDate week_start(CalendarDate date);
CalendarDate first_of_month(CalendarDate date);
CalendarDate first_of_next_month(CalendarDate date);
CalendarDate last_of_month(CalendarDate date);
CalendarDate first_of_year(CalendarDate date);

// The span cut at local midnights; each piece belongs to the day on which it starts and the
// pieces add up to the span's length. Empty when start is not before end.
std::vector<DayPiece> split_by_local_day(int64_t start, int64_t end);

// "%Y-%m-%d"; parse_date accepts exactly four, two and two digits forming a real date.
std::string format_date(CalendarDate date);
std::optional<CalendarDate> parse_date(std::string_view text);
