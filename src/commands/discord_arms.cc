// Arms of the Discord presence commands.
#include "app/app_state.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/discord_json.h"
#include "discord/discord_commands.h"

namespace {

// Looks up the shared Desktop state on each request and passes it on as a plain pointer for that
// call only.
Desktop* desktop_of(const CommandRequest& req) { return req.app->states().get<Desktop>().get(); }

}  // namespace

CommandResult arm_get_discord_status(const CommandRequest& req) {
  // The app state is read like any other argument, so a failure to get it returns read_args' error
  // before any body runs.
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  return answer(serialize_discord_status(build_discord_status(*req.app, **args)));
}

CommandResult arm_set_discord_rpc(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    bool enabled;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.boolean("enabled")}; });
  if (!args) return std::unexpected(args.error());
  // The lambda shapes the DiscordStatus that set_discord_rpc yields into the same record
  // get_discord_status answers, so the page can replace its status wholesale.
  return answer_with(set_discord_rpc(*req.app, *args->state, args->enabled),
                     [](const DiscordStatus& status) { return answer(serialize_discord_status(status)); });
}

CommandResult arm_get_discord_presence_config(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  return answer(serialize_discord_presence_config(read_discord_presence_config(**args)));
}

CommandResult arm_set_discord_presence_config(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    bool buttons;  // required, never stored: the buttons cannot be switched off
    bool stats;
    std::optional<bool> apps;
  };
  // The arguments are read in this order. A missing buttons is still refused, yet
  // save_discord_presence_config receives only stats and the optional apps.
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.boolean("buttons"), a.boolean("stats"), a.opt_bool("apps")};
  });
  if (!args) return std::unexpected(args.error());
  return answer_with(
      save_discord_presence_config(*req.app, *args->state, args->stats, args->apps),
      [](const DiscordPresenceConfig& config) { return answer(serialize_discord_presence_config(config)); });
}

CommandResult arm_open_community(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  // open_community gets the app state and the Desktop, not the AppHandle the other arms use.
  return answer_null(open_community(**args, desktop_of(req)));
}
