// Arms of the tracked-application commands; the bodies are the apps module's.
#include "app/app_state.h"
#include "apps/app_candidates.h"
#include "apps/apps_overview.h"
#include "apps/tracked_app_edits.h"
#include "commands/apps_commands.h"
#include "commands/apps_json.h"
#include "commands/args.h"
#include "commands/command_arms.h"

namespace {

// The tracker's open app sessions of the state, for the edits that end or forget them.
// Unchecked: it only hands the record to the handle, which locks the same mutex on every access.
TrackerAppSessions app_sessions_of(AppState& state) NO_THREAD_SAFETY_ANALYSIS {
  return TrackerAppSessions(state.app_sessions, state.app_sessions_mutex);
}

}  // namespace

// Argument errors return unchanged. Otherwise the loaded overview, or its error, goes to
// answer_with, whose lambda serializes the overview value.
CommandResult arm_get_apps_overview(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  return answer_with(load_apps_overview(**args),
                     [](const AppsOverview& overview) { return answer(serialize_apps_overview(overview)); });
}

// Same shape as the overview arm, with the candidate list serialized as a whole.
CommandResult arm_get_app_candidates(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  return answer_with(collect_app_candidates(**args), [](const std::vector<AppCandidate>& candidates) {
    return answer(serialize_app_candidates(candidates));
  });
}

CommandResult arm_set_app_tracking(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    bool enabled;
  };
  // Braced initialization runs the readers left to right: state first, then enabled.
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.boolean("enabled")}; });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  // Taken before with_db and captured by reference into its callback.
  TrackerAppSessions sessions = app_sessions_of(state);
  // kAppsChangedEvent is handed to answer_null together with the database result.
  return answer_null(
      with_db(state, [&](Database& db) { return set_app_tracking(db, state.app_tracking, sessions, args->enabled); }),
      {kAppsChangedEvent});
}

CommandResult arm_add_tracked_app(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::string exe_name;
    std::string name;
    std::string mode;
  };
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.text("exeName"), a.text("name"), a.text("mode")};
  });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  // The time is read once, before the database work, and passed to the insert.
  const int64_t now = state.platform.clock->now_unix();
  return answer_null(
      with_db(state, [&](Database& db) { return insert_tracked_app(db, now, args->exe_name, args->name, args->mode); }),
      {kAppsChangedEvent});
}

CommandResult arm_update_tracked_app(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t id;
    std::string name;
    std::string mode;
    bool enabled;
  };
  auto args = read_args(req, [](ArgReader& a) {
    // Reads id, name, mode and enabled in that order after the state; any failure returns its
    // error from the next line.
    return Args{a.app_state(), a.i64("id"), a.text("name"), a.text("mode"), a.boolean("enabled")};
  });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  // Unlike the insert, the update and delete also take the sessions handle, so they can reach the
  // open app sessions.
  TrackerAppSessions sessions = app_sessions_of(state);
  return answer_null(with_db(state,
                             [&](Database& db) {
                               return update_tracked_app_row(db, sessions, args->id, args->name, args->mode,
                                                             args->enabled);
                             }),
                     {kAppsChangedEvent});
}

CommandResult arm_delete_tracked_app(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t id;
  };
  // Only the id is read; the row and its sessions are handled by delete_tracked_app.
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("id")}; });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  TrackerAppSessions sessions = app_sessions_of(state);
  return answer_null(with_db(state, [&](Database& db) { return delete_tracked_app(db, sessions, args->id); }),
                     {kAppsChangedEvent});
}
