#pragma once
// The range of an analytics report: the eight range keys, the checks of a custom range, the dates
// and instants a key stands for at a moment, and the previous period it is compared with.
#include <cstdint>
#include <optional>
#include <string>

#include "analytics/calendar.h"
#include "base/app_error.h"

struct RangeRequest {
  std::string key;  // as received
  CalendarDate custom_start;
  CalendarDate custom_end;  // as given, possibly after today
};

// The key and, for "custom", its dates; or the text of the first failing check, in this order:
// "Unbekannter Zeitraum: {}", "Ungültiges Datum im Zeitraum.", "Das Ende des Zeitraums liegt vor
// dem Beginn.", "Der Zeitraum liegt in der Zukunft.", "Der Zeitraum darf höchstens zehn Jahre
// umfassen." (more than 3,660 days from start to end). Other keys ignore start and end.
AppResult<RangeRequest> check_range_request(std::string key, const std::optional<std::string>& start,
                                            const std::optional<std::string>& end, CalendarDate today);

struct AnalyticsRange {
  std::string key;
  CalendarDate start_date;
  CalendarDate end_date;
  int64_t start = 0;  // the range is [start, end)
  int64_t end = 0;
  int64_t day_count = 0;
};

// The range at `now`. "all" begins on the local day of `earliest_start` (the first counted
// session), today when there is none. A custom range ends today at the latest, at now then.
AnalyticsRange resolve_range(const RangeRequest& request, int64_t now, std::optional<int64_t> earliest_start);

struct PreviousPeriod {
  CalendarDate start_date;
  CalendarDate end_date;
  int64_t start = 0;  // [start, end)
  int64_t end = 0;
};

// The day_count days before the range, as long as the range has run so far; none for "all".
std::optional<PreviousPeriod> previous_period(const AnalyticsRange& range);

// Whether a history that begins at `earliest_start` covers four fifths of the period.
bool history_covers(const PreviousPeriod& period, int64_t earliest_start);
