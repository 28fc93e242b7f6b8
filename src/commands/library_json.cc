/*
 * Turns library, title, rescan and platform records into the pages' JSON, writing keys in a fixed
 * order with ordered_json. Games nest their platform entries. Title details nest a game together
 * with its sessions. The platforms overview nests the Steam, Epic and PlayStation records, using
 * the session and PlayStation serializers for those parts.
 */
#include "commands/library_json.h"

#include "commands/command_reply.h"
#include "commands/psn_json.h"
#include "commands/session_json.h"

// Every key is written for every entry, so the pages see the same key set each time. Optional
// fields go through opt_json rather than being left out.
nlohmann::ordered_json serialize_platform_entry(const PlatformEntry& e) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["platform"] = e.platform;
  o["externalId"] = e.external_id;
  o["localId"] = e.local_id;
  o["device"] = opt_json(e.device);
  o["installStatus"] = opt_json(e.install_status);
  o["ignored"] = e.ignored;
  o["installPath"] = opt_json(e.install_path);
  o["libraryPath"] = opt_json(e.library_path);
  o["sizeOnDisk"] = e.size_on_disk;
  o["manifestName"] = opt_json(e.manifest_name);
  o["playCount"] = opt_json(e.play_count);
  o["importedSeconds"] = opt_json(e.imported_seconds);
  o["importedAt"] = opt_json(e.imported_at);
  o["firstPlayedAt"] = opt_json(e.first_played_at);
  o["lastPlayedAt"] = opt_json(e.last_played_at);
  o["trophyProgress"] = opt_json(e.trophy_progress);
  o["trophiesEarned"] = opt_json(e.trophies_earned);
  o["trophiesDefined"] = opt_json(e.trophies_defined);
  o["sessionSeconds"] = e.session_seconds;
  o["sessionCount"] = e.session_count;
  return o;
}

nlohmann::ordered_json serialize_game_entry(const GameEntry& g) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["titleId"] = g.title_id;
  o["name"] = g.name;
  // The art keys are inserted right after "name" and before "platforms", keeping the key order
  // fixed.
  serialize_art_ref(o, g.art);
  nlohmann::ordered_json platforms = nlohmann::ordered_json::array();
  for (const auto& e : g.platforms) platforms.push_back(serialize_platform_entry(e));
  o["platforms"] = std::move(platforms);
  o["totalSeconds"] = g.total_seconds;
  o["liveSeconds"] = g.live_seconds;
  o["estimatedSeconds"] = g.estimated_seconds;
  o["manualSeconds"] = g.manual_seconds;
  o["importedSeconds"] = g.imported_seconds;
  o["sessionCount"] = g.session_count;
  o["lastPlayedAt"] = opt_json(g.last_played_at);
  o["installStatus"] = g.install_status;
  o["playStatus"] = opt_json(g.play_status);
  o["ignored"] = g.ignored;
  o["developers"] = opt_json(g.developers);
  o["publishers"] = opt_json(g.publishers);
  o["releaseDate"] = opt_json(g.release_date);
  o["shortDescription"] = opt_json(g.short_description);
  return o;
}

// An empty list is answered as [], not null.
nlohmann::ordered_json serialize_game_list(const std::vector<GameEntry>& entries) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& g : entries) list.push_back(serialize_game_entry(g));
  return list;
}

nlohmann::ordered_json serialize_title_detail(const TitleDetail& d) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["game"] = serialize_game_entry(d.game);
  // The sessions are written by the session serializer under the key "sessions", in the position
  // between "game" and "sessionTotal".
  serialize_session_list(o, "sessions", d.sessions);
  o["sessionTotal"] = d.session_total;
  o["averageSeconds"] = d.average_seconds;
  o["longestSeconds"] = d.longest_seconds;
  o["firstPlayedAt"] = opt_json(d.first_played_at);
  return o;
}

nlohmann::ordered_json serialize_rescan_report(const RescanReport& report) {
  // A default ordered_json starts as null and becomes an object when the first key is assigned.
  nlohmann::ordered_json out;
  out["steamPath"] = opt_json(report.steam_path);
  out["libraryCount"] = report.library_count;
  out["gameCount"] = report.game_count;
  out["warnings"] = report.warnings;
  return out;
}

namespace {

nlohmann::ordered_json serialize_steam_overview(const SteamOverview& s) {
  nlohmann::ordered_json steam;
  // "installed" is derived from whether a path exists, not from a separate flag. Without an
  // account, both "userName" and "steamId" are null. With one, "userName" follows the optional
  // persona name.
  steam["installed"] = s.path.has_value();
  steam["path"] = opt_json(s.path);
  steam["running"] = s.running;
  steam["gameCount"] = s.game_count;
  steam["libraryCount"] = s.library_count;
  steam["userName"] = s.account ? opt_json(s.account->persona_name) : nlohmann::ordered_json(nullptr);
  steam["steamId"] = s.account ? nlohmann::ordered_json(s.account->steam_id) : nlohmann::ordered_json(nullptr);
  steam["lastScanAt"] = opt_json(s.last_scan_at);
  steam["scanWarnings"] = s.scan_warnings;
  return steam;
}

}  // namespace

nlohmann::ordered_json serialize_platform_info(const PlatformInfo& info) {
  nlohmann::ordered_json j;
  j["detected"] = info.detected;
  j["dataDir"] = opt_json(info.data_dir);
  j["launcherRunning"] = info.launcher_running;
  j["gameCount"] = info.game_count;
  j["installedCount"] = info.installed_count;
  auto games = nlohmann::ordered_json::array();
  // Games are written in the order of info.games, each with three keys.
  for (const PlatformInfoGame& g : info.games) {
    nlohmann::ordered_json e;
    e["name"] = g.name;
    e["appName"] = g.app_name;
    e["installed"] = g.installed;
    games.push_back(std::move(e));
  }
  j["games"] = std::move(games);
  j["lastScanAt"] = opt_json(info.last_scan_at);
  j["scanWarnings"] = info.scan_warnings;
  return j;
}

// The overview is one object with the keys "steam", "epic" and "psn", each holding its own
// serializer's record.
nlohmann::ordered_json serialize_platforms_overview(const PlatformsOverview& overview) {
  nlohmann::ordered_json out;
  out["steam"] = serialize_steam_overview(overview.steam);
  out["epic"] = serialize_platform_info(overview.epic);
  out["psn"] = serialize_psn_status(overview.psn);
  return out;
}
