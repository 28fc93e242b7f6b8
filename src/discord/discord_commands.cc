/*
 * Commands behind the Discord settings. Each one saves its choice to the meta table first. Then,
 * when a running presence is registered, it copies the choice into that presence under the
 * matching lock and wakes it.
 */
#include "discord/discord_commands.h"

#include "base/log.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "db/sql_transaction.h"
#include "discord/application_id.h"

namespace {

std::shared_ptr<DiscordPresence> presence_of(AppHandle& app) { return app.states().get<DiscordPresence>(); }

}  // namespace

DiscordPresenceConfig read_discord_presence_config(AppState& state) {
  return with_read_db(state, [](Database& db) { return load_presence_config(db); });
}

// Without a presence, the status is built from the stored config, and configured comes from the id
// check alone.
DiscordStatus build_discord_status(AppHandle& app, AppState& state) {
  const std::vector<ActiveGame> games = state.current_tracking_status().active_games;
  DiscordStatus status;
  DiscordPresenceConfig config;
  if (auto presence = presence_of(app)) {
    config = presence->config_copy();
    status = presence->status_copy();
  } else {
    config = read_discord_presence_config(state);
    status = initial_discord_status(false, false, config);
    status.configured = discord_id_valid(discord_application_id());
  }
  // A preview is built from the active games only when the status does not already carry one.
  if (!status.preview) status.preview = build_presence_preview(build_presence_activity(games, {}, config));
  return status;
}

AppResult<DiscordStatus> set_discord_rpc(AppHandle& app, AppState& state, bool enabled) {
  auto presence = presence_of(app);
  // Enabling checks the running presence's id when there is one, otherwise the resolved id;
  // disabling is never refused.
  if (enabled && !discord_id_valid(presence ? presence->application_id : discord_application_id()))
    return message_error(kDiscordIdMissingText);
  // The flag is stored before the presence changes, so a failed write leaves the presence as it
  // was.
  if (auto stored = with_db(state, [&](Database& db) { return meta_set_bool(db, meta_key::kDiscordRpc, enabled); });
      !stored)
    return std::unexpected(stored.error());
  if (presence) {
    presence->enabled = enabled;
    {
      WriterLock lock(presence->status_mutex);
      presence->status.enabled = enabled;
    }
    wake_discord_presence(*presence);
  }
  log_info(enabled ? "Discord Rich Presence eingeschaltet" : "Discord Rich Presence ausgeschaltet");
  return build_discord_status(app, state);
}

AppResult<DiscordPresenceConfig> save_discord_presence_config(AppHandle& app, AppState& state, bool stats,
                                                              std::optional<bool> apps) {
  auto saved = with_db(state, [&](Database& db) -> AppResult<DiscordPresenceConfig> {
    // Both flags are written in one transaction, so either both are saved or neither is; apps
    // stays unchanged when it is not given.
    SqlTransaction tx(db);
    if (auto r = tx.begin(); !r) return std::unexpected(r.error());
    if (auto r = meta_set_bool(db, meta_key::kDiscordStats, stats); !r) return std::unexpected(r.error());
    if (apps)
      if (auto r = meta_set_bool(db, meta_key::kDiscordApps, *apps); !r) return std::unexpected(r.error());
    if (auto r = tx.commit(); !r) return std::unexpected(r.error());
    // The config returned and pushed to the presence is read back from the database, not built
    // from the arguments, so the other stored fields, such as invite_url, come along.
    return load_presence_config(db);
  });
  if (!saved) return saved;
  if (auto presence = presence_of(app)) {
    {
      WriterLock lock(presence->config_mutex);
      presence->config = *saved;
    }
    {
      WriterLock lock(presence->status_mutex);
      // Whether a community is set up follows the saved invite URL.
      presence->status.community_configured = saved->invite_url.has_value();
    }
    wake_discord_presence(*presence);
  }
  log_info("Discord Rich Presence: Optionen gespeichert");
  return saved;
}

AppResult<void> open_community(AppState& state, Desktop* desktop) {
  const DiscordPresenceConfig config = read_discord_presence_config(state);
  // A missing invite is reported before a missing opener.
  if (!config.invite_url) return message_error(kNoInviteText);
  if (!desktop) return message_error(kNoOpenerText);
  if (auto r = desktop->open_url(*config.invite_url); !r) return std::unexpected(r.error());
  return {};
}
