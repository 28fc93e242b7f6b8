/*
 * Adapts the shared application state to the two tracked-application readers. The overview is
 * built for the local day starts of the state's clock, and the candidate list is built over the
 * platform's process and window listers. Both reach the database only through reading connections
 * from with_read_db.
 */
#include "commands/apps_commands.h"

#include "apps/tracked_apps.h"

namespace {

// Windows are optional (no display): then no window qualifies.
class NoWindows final : public WindowLister {
 public:
  std::vector<WindowInfo> list_windows() override { return {}; }
  std::optional<uint32_t> foreground_pid() override { return std::nullopt; }
};

}  // namespace

AppResult<AppsOverview> load_apps_overview(AppState& state) {
  const int64_t now = state.platform.clock->now_unix();
  // The day-start function captures a single `now`, so every day boundary in the overview is
  // computed from the same instant.
  const AppsOverviewDays days = apps_overview_days([now](int n) { return local_day_start(n, now); });
  return with_read_db(
      state, [&](Database& db) { return load_apps_overview(db, days, state.app_tracking, state.tracking_paused); });
}

AppResult<std::vector<AppCandidate>> collect_app_candidates(AppState& state) {
  if (!state.platform.processes) return message_error(kProcessListError);
  NoWindows no_windows;
  // Without a platform window lister, the local NoWindows lists nothing and reports no foreground
  // process. It lives until this function returns.
  WindowLister& windows = state.platform.windows ? *state.platform.windows : no_windows;
  // The tracked names are passed as a callable, so a reading connection is opened only when the
  // collector invokes it.
  auto tracked = [&state] { return with_read_db(state, [](Database& db) { return tracked_exe_names(db); }); };
  return collect_app_candidates(*state.platform.processes, windows, tracked, state.platform.own_pid);
}
