// Arms of the self-update commands.
#include "app/app_state.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/update_json.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "update/update_check.h"
#include "update/update_install.h"
#include "update/updater.h"

// Only reports a snapshot of the updater's status; no check is started.
CommandResult arm_get_update_status(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.updater(); });
  if (!args) return std::unexpected(args.error());
  return answer(serialize_update_status(snapshot_update_status(*req.app, **args)));
}

CommandResult arm_set_update_auto_check(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    bool enabled;
    std::shared_ptr<Updater> updater;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.boolean("enabled"), a.updater()}; });
  if (!args) return std::unexpected(args.error());
  // The flag is stored under the database lock. If storing fails, the arm returns before any
  // status is built or emitted.
  auto stored =
      with_db(*args->state, [&](Database& db) { return meta_set_bool(db, meta_key::kUpdateAutoCheck, args->enabled); });
  if (!stored) return std::unexpected(stored.error());
  // The same fresh snapshot is emitted as an event and returned. The emit result is discarded, so
  // the reply goes out even when the event fails.
  UpdateStatus status = snapshot_update_status(*req.app, *args->updater);
  (void)emit_update_status(*req.app, status);
  return answer(serialize_update_status(status));
}

CommandResult arm_check_for_update(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.updater(); });
  if (!args) return std::unexpected(args.error());
  // Any check failure becomes the command's error as it is.
  auto status = run_update_check(*req.app, **args);
  if (!status) return std::unexpected(status.error());
  return answer(serialize_update_status(*status));
}

CommandResult arm_install_update(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.updater(); });
  if (!args) return std::unexpected(args.error());
  auto installed = install_update(*req.app, **args);
  if (!installed) return std::unexpected(installed.error());
  // Success answers null.
  return answer(nullptr);
}
