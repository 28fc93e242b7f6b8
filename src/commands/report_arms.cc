// Arms of the report commands: reads through the reading connection.
#include "analytics/analytics_report.h"
#include "app/app_state.h"
#include "base/log.h"
#include "commands/analytics_json.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/report_json.h"

// Loads the dashboard with the app's clock. answer_with gets the load result together with the
// serializer for its value.
CommandResult arm_get_dashboard(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  AppState& state = **args;
  return answer_with(with_read_db(state, [&](Database& db) { return load_dashboard(db, *state.platform.clock); }),
                     [](const DashboardSummary& summary) { return answer(serialize_dashboard(summary)); });
}

// The days argument goes to load_activity_pattern unchecked; this arm does no range check.
CommandResult arm_get_activity_pattern(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t days;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("days")}; });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  auto pattern =
      with_read_db(state, [&](Database& db) { return load_activity_pattern(db, *state.platform.clock, args->days); });
  return answer_with(std::move(pattern),
                     [](const ActivityPattern& p) { return answer(serialize_activity_pattern(p)); });
}

// The date text is passed to load_day_sessions exactly as given.
CommandResult arm_get_day_sessions(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::string date;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.text("date")}; });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  auto day =
      with_read_db(state, [&](Database& db) { return load_day_sessions(db, *state.platform.clock, args->date); });
  return answer_with(std::move(day), [](const DaySessions& d) { return answer(serialize_day_sessions(d)); });
}

// Checks the range against today's local date, reads the report, and then, if the read handed back
// rows to keep, stores them in a separate write.
CommandResult arm_get_analytics(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::string range;
    std::optional<std::string> start;
    std::optional<std::string> end;
  };
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.text("range"), a.opt_text("start"), a.opt_text("end")};
  });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  // A single clock reading serves both as today for the range check and as now for the report, so
  // the two agree even across midnight.
  const int64_t now = state.platform.clock->now_unix();
  // The range is checked before any database work.
  refresh_local_time_zone();
  auto request = check_range_request(std::move(args->range), args->start, args->end, local_date_from_unix(now));
  if (!request) return std::unexpected(request.error());
  std::optional<KeptDayTotalsWrite> days_to_keep;
  // days_to_keep is passed by pointer so the read can hand back rows to store. The write itself
  // happens outside the read.
  auto report = with_read_db(state, [&](Database& db) { return load_analytics(db, *request, now, &days_to_keep); });
  // Storing needs three things: a successful report, rows to keep, and a database not marked lost.
  // A failed store is only logged as a warning, and the report is still answered.
  if (report && days_to_keep && !state.database_lost) {
    // A few thousand rows, written only when the sessions did not change since the report read them.
    auto kept = with_db(state, [&](Database& db) { return store_kept_days(db, *days_to_keep); });
    if (!kept) log_warn("Tagessummen nicht gespeichert: " + kept.error().display());
  }
  return answer_with(std::move(report), [](const AnalyticsReport& r) { return answer(serialize_analytics(r)); });
}
