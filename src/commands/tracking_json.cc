/*
 * Turns the tracking status and each of its active games into JSON objects whose keys keep
 * insertion order. Optional values go through opt_json, and the art fields are added by
 * serialize_art_ref at their place in the order.
 */
#include "commands/tracking_json.h"

#include "commands/art_json.h"
#include "commands/command_reply.h"

nlohmann::ordered_json serialize_active_game(const ActiveGame& game) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["sessionId"] = game.session_id;
  j["appId"] = game.app_id;
  j["titleId"] = opt_json(game.title_id);
  j["name"] = game.name;
  j["platform"] = game.platform;
  j["device"] = opt_json(game.device);
  j["estimated"] = game.estimated;
  serialize_art_ref(j, game.art);
  j["startedAt"] = game.started_at;
  j["processCount"] = game.process_count;
  return j;
}

nlohmann::ordered_json serialize_tracking_status(const TrackingStatus& status) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // The state enum is sent as the word tracking_state_word gives for it.
  j["state"] = tracking_state_word(status.state);
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  // Games keep the order of status.active_games.
  for (const ActiveGame& g : status.active_games) games.push_back(serialize_active_game(g));
  j["activeGames"] = std::move(games);
  j["steamInstalled"] = status.steam_installed;
  j["steamRunning"] = status.steam_running;
  j["installedGameCount"] = status.installed_game_count;
  j["lastPollAt"] = opt_json(status.last_poll_at);
  j["pollIntervalSeconds"] = status.poll_interval_seconds;
  j["warnings"] = status.warnings;
  return j;
}
