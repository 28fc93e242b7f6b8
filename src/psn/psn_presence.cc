/*
 * Reads the account's primary presence from the web API and turns it into a session sighting and
 * the status shown on the accounts page. read_psn_presence parses the reply, fetch_psn_presence
 * requests it, and poll_psn_presence drives one poll. The poll ensures a psn_titles row for the
 * game being played, lets reconcile_sessions open or end sessions against it, then stores the
 * presence and the status. Locks nest with db_mutex outermost and psn_sessions_mutex or the status
 * lock inside it; a disconnect seen under db_mutex stops every write.
 */
#include "psn/psn_presence.h"

#include "db/titles.h"
#include "psn/psn_readers.h"
#include "psn/psn_status.h"
#include "psn/psn_sync_control.h"
#include "sessions/session.h"

namespace {

std::optional<std::string> text_of(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return std::nullopt;
  return json_value_to_string(obj[key]);
}

// Case-insensitive, so "Online" and "ONLINE" both count; a missing status counts as offline.
bool is_online(const std::optional<std::string>& status) {
  if (!status || status->size() != 6) return false;
  std::string low = *status;
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low == "online";
}

// Finds or adds the psn_titles row of the game; its id.
AppResult<int64_t> presence_title_row(Database& db, const PsnPresenceGame& game, int64_t now) {
  // A row added here has in_game_list 0 and no play figures. A later full sync updates the same
  // np_title_id row and sets in_game_list to 1.
  auto find = db.prepare("SELECT id FROM psn_titles WHERE np_title_id = ?1");
  if (!find) return std::unexpected(find.error());
  find->bind(1, game.np_title_id);
  auto row = find->step();
  if (!row) return std::unexpected(row.error());
  if (*row) return find->int64(0);
  auto title_id = get_or_create_title(db, game.title_name, now);
  if (!title_id) return std::unexpected(title_id.error());
  std::optional<std::string> category;
  // The category follows the device only for exactly "PS5" or "PS4"; any other device leaves it
  // empty.
  if (game.device == "PS5")
    category = "ps5_native_game";
  else if (game.device == "PS4")
    category = "ps4_game";
  auto insert = db.prepare(
      "INSERT INTO psn_titles (np_title_id, title_id, name, category, image_url, in_game_list, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)");
  if (!insert) return std::unexpected(insert.error());
  auto run = insert->bind(1, game.np_title_id)
                 .bind(2, *title_id)
                 .bind(3, game.title_name)
                 .bind(4, category)
                 .bind(5, game.icon_url)
                 .bind(6, now)
                 .run();
  if (!run) return std::unexpected(run.error());
  return db.last_insert_rowid();
}

}  // namespace

PsnPresenceReading read_psn_presence(const nlohmann::json& reply) {
  // Accepts both the wrapped reply and a bare presence object. Fields of primaryPlatformInfo are
  // preferred over the same fields at the top level of the presence.
  const nlohmann::json& presence =
      reply.is_object() && reply.contains("basicPresence") ? reply["basicPresence"] : reply;
  // A null JSON value returned for any missing member, so the references and the member lambda
  // always have something to give.
  static const nlohmann::json kNone;
  const nlohmann::json& info =
      presence.is_object() && presence.contains("primaryPlatformInfo") ? presence["primaryPlatformInfo"] : kNone;
  auto status = text_of(info, "onlineStatus");
  if (!status) status = text_of(presence, "onlineStatus");
  auto platform = text_of(info, "platform");
  if (!platform) platform = text_of(presence, "platform");
  PsnPresenceReading out;
  out.online = is_online(status);
  out.console_device = parse_console_device(platform);
  if (presence.is_object() && presence.contains("gameTitleInfoList") && presence["gameTitleInfoList"].is_array() &&
      !presence["gameTitleInfoList"].empty()) {
    // Only the first listed game is read, and without a usable id and name no game is reported.
    const auto& g = presence["gameTitleInfoList"][0];
    const auto member = [&g](const char* key) { return g.is_object() && g.contains(key) ? g[key] : kNone; };
    auto id = read_psn_id(member("npTitleId"));
    auto name = text_of(g, "titleName");
    if (id && name) {
      PsnPresenceGame game{std::move(*id), std::move(*name), std::nullopt,
                           read_psn_image_url(member("conceptIconUrl"))};
      auto format = text_of(g, "format");
      // The device comes from format, else from launchPlatform, else from the console's own
      // platform.
      game.device = parse_console_device(format ? format : text_of(g, "launchPlatform"));
      if (!game.device) game.device = out.console_device;
      if (!game.icon_url) game.icon_url = read_psn_image_url(member("npTitleIconUrl"));
      out.game = std::move(game);
    }
  }
  // An offline presence never reports a game, so no session is matched while the account is
  // offline.
  if (!out.online) out.game.reset();
  return out;
}

std::expected<PsnPresenceReading, PsnError> fetch_psn_presence(const PsnClient& client, const std::string& token) {
  auto reply = psn_api_get(client, "/userProfile/v1/internal/users/me/basicPresences", {{"type", "primary"}}, token);
  if (!reply) return std::unexpected(reply.error());
  return read_psn_presence(*reply);
}

void poll_psn_presence(AppState& state, PsnClient& client, AppHandle& app, int64_t now) {
  auto reading = with_psn_token<PsnPresenceReading>(
      client, [&](const std::string& token) { return fetch_psn_presence(client, token); });
  std::optional<PsnError> failure;
  bool sessions_changed = false;
  if (reading) {
    MutexLock db(state.db_mutex);
    // A disconnect during the request wins: nothing is written for it.
    if (!client.connected) return;
    GameMatches matches;
    if (reading->game) {
      if (auto id = presence_title_row(state.db, *reading->game, now))
        matches[*id] = MatchedGame{reading->game->title_name, reading->game->device, 0};
      else
        failure = PsnError::unexpected(id.error().display());
    }
    if (!failure) {
      std::optional<int64_t> since;
      {
        MutexLock sessions(state.psn_sessions_mutex);
        SessionChanges changes = reconcile_sessions(state.psn_sessions, state.db, now, matches);
        sessions_changed = changes.any();
        if (changes.write_error) failure = PsnError::unexpected(changes.write_error->display());
        // since is the earliest start among the open sessions seen in this poll (missed_polls 0)
        // for the current game; it is stored as the presence's start.
        for (const auto& [id, open] : state.psn_sessions.open_sessions)
          if (open.missed_polls == 0 && matches.contains(id) && (!since || open.started_at < *since))
            since = open.started_at;
      }
      if (!failure) {
        WriterLock status(client.status_mutex);
        client.status.presence = PsnPresence{reading->online, reading->console_device,
                                             reading->game ? std::optional(reading->game->title_name) : std::nullopt,
                                             reading->game ? reading->game->device : std::nullopt, since};
        client.status.presence_checked_at = now;
      }
    }
  } else {
    failure = reading.error();
  }

  if (failure) {
    if (!client.connected) return;  // disconnected meanwhile: the disconnect's status stands
    const std::string word = handle_psn_sync_error(state, client, *failure);
    {
      MutexLock db(state.db_mutex);
      // The status is written while still connected, or with auth_expired even after a disconnect.
      if (client.connected || word == "auth_expired")
        refresh_psn_status(client, state.db, word, describe_psn_error(*failure));
    }
    publish_psn_status(app, client);
    return;
  }
  {
    // A successful poll clears the back-off.
    MutexLock schedule(client.schedule_mutex);
    client.schedule.backoff_seconds = 0;
  }
  {
    MutexLock db(state.db_mutex);
    if (!client.connected) return;
    // Keeps the current status message while setting the status word to connected.
    const std::optional<std::string> message = client.status_copy().message;
    refresh_psn_status(client, state.db, "connected", message);
  }
  // The sessions event is sent only when reconciliation changed something.
  if (sessions_changed)
    if (auto events = app.states().get<PsnEvents>()) events->sessions_changed();
  publish_psn_status(app, client);
}
