/*
 * Checks a requested analytics range and turns it into local dates and instants at a given moment.
 * It also derives the equal-length previous period and tests whether the history reaches far
 * enough back to compare against it.
 */
#include "analytics/analytics_range.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 8> kRangeKeys = {"today", "last7", "last30", "week",
                                                        "month", "year",  "all",    "custom"};
constexpr int64_t kMaxCustomDays = 3'660;

}  // namespace

AppResult<RangeRequest> check_range_request(std::string key, const std::optional<std::string>& start,
                                            const std::optional<std::string>& end, CalendarDate today) {
  if (std::find(kRangeKeys.begin(), kRangeKeys.end(), key) == kRangeKeys.end())
    return message_error("Unbekannter Zeitraum: " + key);
  RangeRequest request;
  request.key = std::move(key);
  // Keys other than custom need no dates, and their start and end are ignored.
  if (request.key != "custom") return request;
  auto first = start ? parse_date(*start) : std::nullopt;
  auto last = end ? parse_date(*end) : std::nullopt;
  if (!first || !last) return message_error("Ungültiges Datum im Zeitraum.");
  if (*last < *first) return message_error("Das Ende des Zeitraums liegt vor dem Beginn.");
  // Only the start must not lie after today; a later end is accepted and cut to today in
  // resolve_range.
  if (*first > today) return message_error("Der Zeitraum liegt in der Zukunft.");
  if (days_between(*first, *last) > kMaxCustomDays)
    return message_error("Der Zeitraum darf höchstens zehn Jahre umfassen.");
  request.custom_start = *first;
  request.custom_end = *last;
  return request;
}

AnalyticsRange resolve_range(const RangeRequest& request, int64_t now, std::optional<int64_t> earliest_start) {
  const CalendarDate today = local_date_from_unix(now);
  // These defaults already describe "today": one day, from local midnight to now.
  AnalyticsRange r{.key = request.key, .start_date = today, .end_date = today, .end = now};
  const std::string& k = request.key;
  if (k == "last7")
    r.start_date = add_days(today, -6);
  else if (k == "last30")
    r.start_date = add_days(today, -29);
  else if (k == "week")
    r.start_date = week_start(today);
  else if (k == "month")
    r.start_date = first_of_month(today);
  else if (k == "year")
    r.start_date = first_of_year(today);
  else if (k == "all")
    r.start_date = earliest_start ? local_date_from_unix(*earliest_start) : today;
  else if (k == "custom") {
    r.start_date = request.custom_start;
    r.end_date = std::min(request.custom_end, today);
    // A custom range ending before today covers its last day whole, up to the next local midnight.
    if (r.end_date != today) r.end = local_midnight(next_day(r.end_date));
  }
  r.start = local_midnight(r.start_date);
  // Inclusive day count: last7 starts six days back, so 6+1 = 7.
  r.day_count = days_between(r.start_date, r.end_date) + 1;
  return r;
}

std::optional<PreviousPeriod> previous_period(const AnalyticsRange& range) {
  if (range.key == "all") return std::nullopt;
  PreviousPeriod p;
  // A 7-day range starting June 10 gives a previous period from June 3 to June 9.
  p.start_date = add_days(range.start_date, -range.day_count);
  p.end_date = add_days(range.start_date, -1);
  p.start = local_midnight(p.start_date);
  // The previous period covers only as much time as the range has run so far, and never reaches
  // past the range's start; 10 hours into today compares with yesterday 00:00 to 10:00.
  p.end = std::min(p.start + (range.end - range.start), range.start);
  return p;
}

bool history_covers(const PreviousPeriod& period, int64_t earliest_start) {
  // The history may begin up to one fifth into the period; for a full 7-day period that is 120,960
  // s after its start.
  return earliest_start <= period.start + (period.end - period.start) / 5;
}
