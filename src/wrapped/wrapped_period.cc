/*
 * Validates a Wrapped period key and its custom dates, turns the request into concrete dates for a
 * given day, and derives the span the period is compared with. check_wrapped_request needs no
 * clock; resolve_wrapped_period takes today, rejects periods starting later and clips the end to
 * today; previous_wrapped_span works only from the resolved kind, start date and day count.
 */
#include "wrapped/wrapped_period.h"

#include <algorithm>

namespace {

constexpr const char* kDatesNeeded = "Startdatum und Enddatum werden benötigt";

}  // namespace

AppResult<WrappedRequest> check_wrapped_request(std::string key, const std::optional<std::string>& start,
                                                const std::optional<std::string>& end) {
  WrappedRequest r;
  if (key == "last_month" || key == "this_month") {
    r.kind = WrappedKind::Month;
  } else if (key == "last_year" || key == "this_year") {
    r.kind = WrappedKind::Year;
  } else if (key == "custom") {
    r.kind = WrappedKind::Custom;
    // A date that is present but does not parse is treated like a missing one and gets the same
    // message.
    std::optional<CalendarDate> first = start ? parse_date(*start) : std::nullopt;
    std::optional<CalendarDate> last = end ? parse_date(*end) : std::nullopt;
    if (!first || !last) return std::unexpected(AppError::message(kDatesNeeded));
    // Equal dates pass, giving a one-day span.
    if (*first > *last) return std::unexpected(AppError::message("Das Startdatum liegt nach dem Enddatum."));
    r.custom_start = *first;
    r.custom_end = *last;
  } else {
    return std::unexpected(AppError::message("Unbekannter Zeitraum: " + key));
  }
  r.key = std::move(key);
  return r;
}

AppResult<WrappedPeriod> resolve_wrapped_period(const WrappedRequest& request, CalendarDate today) {
  WrappedPeriod p;
  p.key = request.key;
  p.kind = request.kind;
  if (request.key == "last_month") {
    // The day before this month's first is the previous month's last: on 2024-03-15 this gives
    // 2024-02-29, and a start of 2024-02-01.
    p.nominal_end = add_days(first_of_month(today), -1);
    p.start_date = first_of_month(p.nominal_end);
  } else if (request.key == "this_month") {
    p.start_date = first_of_month(today);
    p.nominal_end = last_of_month(today);
  } else if (request.key == "last_year") {
    p.start_date = CalendarDate{today.year - 1, 1, 1};
    p.nominal_end = CalendarDate{today.year - 1, 12, 31};
  } else if (request.key == "this_year") {
    p.start_date = first_of_year(today);
    p.nominal_end = CalendarDate{today.year, 12, 31};
  } else {
    // Only "custom" reaches here after check_wrapped_request, using its stored dates.
    p.start_date = request.custom_start;
    p.nominal_end = request.custom_end;
  }
  // Only the start is tested; a custom end after today is allowed and clipped below.
  if (p.start_date > today) return std::unexpected(AppError::message("Der Zeitraum liegt in der Zukunft."));
  p.end_date = std::min(p.nominal_end, today);
  // Example: this_month on 2024-03-15 ends 2024-03-15 and counts 15 days, and is in progress
  // because its nominal end 2024-03-31 is not before today; a period ending today also counts as
  // in progress.
  p.day_count = days_between(p.start_date, p.end_date) + 1;
  p.in_progress = p.nominal_end >= today;
  return p;
}

DateSpan previous_wrapped_span(const WrappedPeriod& period) {
  // d is the offset of the last counted day from the start.
  const int64_t d = period.day_count - 1;
  DateSpan s;
  switch (period.kind) {
    case WrappedKind::Month:
      // A March period that has run 15 days compares with 2024-02-01 to 2024-02-15; a full 31-day
      // March is cut at month end to 2024-02-01 to 2024-02-29.
      s.first = first_of_month(add_days(period.start_date, -1));
      s.last = std::min(add_days(s.first, d), last_of_month(s.first));
      break;
    case WrappedKind::Year:
      s.first = CalendarDate{period.start_date.year - 1, 1, 1};
      // A year period from 2024-01-01 that has run 75 days compares with 2023-01-01 to 2023-03-16.
      s.last = std::min(add_days(s.first, d), CalendarDate{period.start_date.year - 1, 12, 31});
      break;
    case WrappedKind::Custom:
      // The same number of days ending the day before the start: 2024-03-10 to 2024-03-19, ten
      // days, compares with 2024-02-29 to 2024-03-09.
      s.last = add_days(period.start_date, -1);
      s.first = add_days(s.last, -d);
      break;
  }
  return s;
}
