#pragma once
// The period a Wrapped summary looks back on: the five period keys, the checks of a custom
// span, the dates a key stands for on a given day and the equally long period before it.
#include <cstdint>
#include <optional>
#include <string>

#include "analytics/calendar.h"
#include "base/app_error.h"

enum class WrappedKind { Month, Year, Custom };

struct WrappedRequest {
  std::string key;  // as received
  WrappedKind kind = WrappedKind::Month;
  CalendarDate custom_start;
  CalendarDate custom_end;  // as given, possibly after today
};

// The checks that need no database, in this order: "Unbekannter Zeitraum: {}", "Startdatum und
// Enddatum werden benötigt", "Das Startdatum liegt nach dem Enddatum.". Other keys than "custom"
// ignore start and end.
AppResult<WrappedRequest> check_wrapped_request(std::string key, const std::optional<std::string>& start,
                                                const std::optional<std::string>& end);

struct WrappedPeriod {
  std::string key;
  WrappedKind kind = WrappedKind::Month;
  CalendarDate start_date;
  CalendarDate nominal_end;
  CalendarDate end_date;  // the nominal end, today at the latest
  int64_t day_count = 0;
  bool in_progress = false;
};

// The period on `today`, or "Der Zeitraum liegt in der Zukunft." when it starts after today.
AppResult<WrappedPeriod> resolve_wrapped_period(const WrappedRequest& request, CalendarDate today);

struct DateSpan {
  CalendarDate first;
  CalendarDate last;
};

// The period compared with: as many days as the period has run, at the start of the month or
// year before (cut to its end), or the span just before a custom one.
DateSpan previous_wrapped_span(const WrappedPeriod& period);
