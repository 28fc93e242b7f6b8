#pragma once
// The analytics report's use of the play per local day kept in the database: whether the kept
// days can stand in for the walk before their horizon, the days merged with those walked from
// the horizon on, and the days a report that knows every day offers to keep.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/analytics_records.h"
#include "analytics/calendar.h"
#include "db/day_play_totals.h"

// The horizon a write chooses: the Monday two weeks before the Monday of today's week.
CalendarDate kept_days_horizon(CalendarDate today);

// True when the kept days hold the play before their horizon at `now`: still valid, cut in
// `zone` with the same local midnight for the horizon, the horizon not after now, and no
// session running since before it (its length up to now would reach back behind it).
bool kept_days_usable(const KeptDayTotalsState& state, int64_t now, const std::string& zone,
                      std::optional<int64_t> earliest_running_start);

// The kept days before `horizon`, then `live` (its first day the horizon) up to its end, from
// `first` on (moved earlier when a kept day lies before it).
DayTotals merge_kept_days(const std::vector<KeptDay>& kept, CalendarDate horizon, const DayTotals& live,
                          CalendarDate first);

// The days to keep from `days` (every day of the history at `now`), or none when the kept days
// are usable and their horizon is recent enough, or when a session running since before the
// chosen horizon would make them useless.
std::optional<KeptDayTotalsWrite> kept_days_to_write(const DayTotals& days, const KeptDayTotalsState& state,
                                                     int64_t now, const std::string& zone,
                                                     std::optional<int64_t> earliest_running_start);
