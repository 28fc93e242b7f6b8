// Arms of the tracking, settings and maintenance commands and of the program's links.
#include "app/app_state.h"
#include "commands/app_tracker_events.h"
#include "base/log.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/settings_commands.h"
#include "commands/settings_info.h"
#include "commands/settings_json.h"
#include "commands/tracking_json.h"
#include "db/meta_keys.h"
#include "metadata/metadata_refresh.h"
#include "sessions/status.h"

namespace {

// Shared by the two on/off setting arms that read the enabled argument.
struct SwitchArgs {
  std::shared_ptr<AppState> state;
  bool enabled;
};

// The desktop opener, when one is registered.
std::shared_ptr<Desktop> desktop_of(const CommandRequest& req) { return req.app->states().get<Desktop>(); }

}  // namespace

// Answers the state's current tracking status as it is.
CommandResult arm_get_tracking_status(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  return answer(serialize_tracking_status((*args)->current_tracking_status()));
}

CommandResult arm_set_tracking_paused(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    bool paused;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.boolean("paused")}; });
  if (!args) return std::unexpected(args.error());
  // Lives only for this call; set_tracking_paused is given it to report through while it runs.
  AppTrackerEvents events(*req.app);
  return answer_with(set_tracking_paused(*args->state, args->paused, events), [](const TrackingStatus& status) {
    // A pause change also notifies the pages that sessions changed.
    return answer(serialize_tracking_status(status), {kSessionsChangedEvent});
  });
}

CommandResult arm_set_afk_minutes(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    uint32_t minutes;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.u32("minutes")}; });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  // The state's afk_minutes is handed over together with the new value, inside the writing
  // database call.
  return answer_null(
      with_db(state, [&](Database& db) { return set_afk_minutes(db, state.afk_minutes, args->minutes); }));
}

CommandResult arm_get_settings_info(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  return answer(serialize_settings_info(collect_settings_info(**args)));
}

CommandResult arm_set_close_to_tray(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return SwitchArgs{a.app_state(), a.boolean("enabled")}; });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  return answer_null(with_db(state, [&](Database& db) {
    // store_switch gets both the meta key and the in-state flag it stands for.
    return store_switch(db, meta_key::kCloseToTray, state.close_to_tray, args->enabled);
  }));
}

CommandResult arm_set_online_metadata(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return SwitchArgs{a.app_state(), a.boolean("enabled")}; });
  if (!args) return std::unexpected(args.error());
  AppState& state = *args->state;
  auto stored = with_db(state, [&](Database& db) {
    return store_switch(db, meta_key::kOnlineMetadata, state.online_metadata, args->enabled);
  });
  // A refresh starts only when the switch was stored and turned on; turning it off starts nothing.
  // The reply reflects only the store result.
  if (stored && args->enabled) start_metadata_refresh(*req.app, args->state, true);
  return answer_null(std::move(stored));
}

// Needs no app state; it serializes the autostart entry as read.
CommandResult arm_get_autostart(const CommandRequest&) {
  return answer(serialize_autostart_state(read_autostart_entry()));
}

CommandResult arm_set_autostart(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.boolean("enabled"); });
  if (!args) return std::unexpected(args.error());
  return answer_with(set_autostart(*args),
                     [](const AutostartState& state) { return answer(serialize_autostart_state(state)); });
}

CommandResult arm_open_data_folder(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  // If no opener is registered, a null Desktop pointer goes to open_data_folder.
  return answer_null(open_data_folder((*args)->database_path, desktop_of(req).get()));
}

CommandResult arm_reset_tracking_data(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  // The reply value is the removed count, and the session and app listings are notified of the
  // change.
  return answer_with(with_db(**args, [](Database& db) { return reset_tracking_data(db); }), [](uint64_t removed) {
    return answer(removed, {kSessionsChangedEvent, kAppsChangedEvent});
  });
}

CommandResult arm_log_frontend_error(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.text("message"); });
  if (!args) return std::unexpected(args.error());
  // The page's message is formatted by frontend_error_line and logged at error level. The reply is
  // null.
  log_error(frontend_error_line(*args));
  return answer(nullptr);
}

CommandResult arm_get_app_links(const CommandRequest&) { return answer(serialize_app_links()); }

// Like the data-folder arm, this passes a null opener through when none is registered.
CommandResult arm_open_website(const CommandRequest& req) { return answer_null(open_website(desktop_of(req).get())); }
