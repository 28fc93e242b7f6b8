/*
 * Decides when play per local day stored in the database can replace walking the sessions before a
 * horizon, merges stored days with walked ones, and picks what to store. kept_days_usable checks
 * the stored state against the current zone, its horizon midnight and now. merge_kept_days lays
 * stored days before the horizon and live days from it on. kept_days_to_write returns nothing
 * while the stored horizon still works and is recent.
 */
#include "analytics/kept_days.h"

#include <algorithm>

namespace {

// A horizon more than three weeks older than a fresh one leaves too many days to walk.
constexpr int64_t kStaleAfterDays = 21;

}  // namespace

// If today's week starts on date D, the horizon is D minus 14 days.
CalendarDate kept_days_horizon(CalendarDate today) { return add_days(week_start(today), -14); }

bool kept_days_usable(const KeptDayTotalsState& state, int64_t now, const std::string& zone,
                      std::optional<int64_t> earliest_running_start) {
  if (!state.valid || state.zone != zone || state.horizon > now) return false;
  // The zone's rules may have changed under the same name: the horizon's midnight must agree.
  if (local_midnight(civil_from_days(state.horizon_day)) != state.horizon) return false;
  // A session that started before the horizon and is still running adds time before the horizon
  // that the stored days lack.
  return !earliest_running_start || *earliest_running_start >= state.horizon;
}

DayTotals merge_kept_days(const std::vector<KeptDay>& kept, CalendarDate horizon, const DayTotals& live,
                          CalendarDate first) {
  first = std::min(first, horizon);
  if (!kept.empty()) first = std::min(first, civil_from_days(kept.front().day));
  const int64_t first_day = days_from_civil(first);
  // Example: first lying 10 days before the horizon and live holding 20 days gives 30 days, with
  // live starting at index 10.
  const size_t live_at = static_cast<size_t>(days_between(first, horizon));
  DayTotals days{first, std::vector<int64_t>(live_at + live.seconds.size()),
                 std::vector<int64_t>(live_at + live.pieces.size())};
  for (const auto& d : kept) {
    const int64_t i = d.day - first_day;
    // Stored days on or after the horizon are skipped because the live days cover them; none lies
    // before first, since first was moved back to the earliest.
    if (i < 0 || static_cast<size_t>(i) >= live_at) continue;  // not before the horizon: walked
    days.seconds[static_cast<size_t>(i)] = d.seconds;
    days.pieces[static_cast<size_t>(i)] = d.pieces;
  }
  std::copy(live.seconds.begin(), live.seconds.end(), days.seconds.begin() + static_cast<ptrdiff_t>(live_at));
  std::copy(live.pieces.begin(), live.pieces.end(), days.pieces.begin() + static_cast<ptrdiff_t>(live_at));
  return days;
}

std::optional<KeptDayTotalsWrite> kept_days_to_write(const DayTotals& days, const KeptDayTotalsState& state,
                                                     int64_t now, const std::string& zone,
                                                     std::optional<int64_t> earliest_running_start) {
  const CalendarDate today = local_date_from_unix(now);
  const CalendarDate horizon = kept_days_horizon(today);
  // Nothing is written while the stored days stay usable, their horizon is at most kStaleAfterDays
  // days behind the newly chosen one, and it is not after today.
  if (kept_days_usable(state, now, zone, earliest_running_start) &&
      days_between(civil_from_days(state.horizon_day), horizon) <= kStaleAfterDays &&
      civil_from_days(state.horizon_day) <= today)
    return std::nullopt;
  const int64_t horizon_start = local_midnight(horizon);
  // A horizon whose midnight lies after now, or a running session started before it, would fail
  // kept_days_usable at once.
  if (horizon_start > now || (earliest_running_start && *earliest_running_start < horizon_start)) return std::nullopt;
  KeptDayTotalsWrite write{horizon_start, days_from_civil(horizon), zone, state.generation, {}};
  const int64_t first_day = days_from_civil(days.first);
  for (size_t i = 0; i < days.pieces.size(); ++i) {
    const int64_t day = first_day + static_cast<int64_t>(i);
    if (day >= write.horizon_day) break;
    // Only days with play are stored, so empty days take no rows.
    if (days.pieces[i] != 0 || days.seconds[i] != 0)
      write.days.push_back(KeptDay{day, days.seconds[i], days.pieces[i]});
  }
  return write;
}
