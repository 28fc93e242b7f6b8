/*
 * Converts report structures into ordered JSON for the pages, so keys appear in the order they are
 * written. Session records and art references come from the session serializers, which gives every
 * listing the same record shape. Each function builds a fresh object from its input and does no
 * checks.
 */
#include "commands/report_json.h"

#include "commands/session_json.h"

nlohmann::ordered_json serialize_top_game(const TopGame& g) {
  // Reports write a ranked title per title played; sized up front.
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  // Eight is the number of keys written below, with art counted as one.
  o.get_ref<nlohmann::ordered_json::object_t&>().reserve(8);
  o["titleId"] = g.title_id;
  o["name"] = g.name;
  serialize_art_ref(o, g.art);
  o["seconds"] = g.seconds;
  o["sessions"] = g.sessions;
  o["averageSessionSeconds"] = g.average_session_seconds;
  o["share"] = g.share;
  nlohmann::ordered_json platforms = nlohmann::ordered_json::array();
  platforms.get_ref<nlohmann::ordered_json::array_t&>().reserve(g.platforms.size());
  // Each platform and its seconds become their own two-key object. The entries follow g.platforms'
  // iteration order.
  for (const auto& [platform, seconds] : g.platforms) {
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    p.get_ref<nlohmann::ordered_json::object_t&>().reserve(2);
    p["platform"] = platform;
    p["seconds"] = seconds;
    platforms.push_back(std::move(p));
  }
  o["platforms"] = std::move(platforms);
  return o;
}

nlohmann::ordered_json serialize_platform_play_time(const PlatformPlayTime& p) {
  nlohmann::ordered_json e = nlohmann::ordered_json::object();
  e["platform"] = p.platform;
  e["seconds"] = p.seconds;
  e["liveSeconds"] = p.live_seconds;
  e["estimatedSeconds"] = p.estimated_seconds;
  e["manualSeconds"] = p.manual_seconds;
  e["sessions"] = p.sessions;
  e["share"] = p.share;
  return e;
}

nlohmann::ordered_json serialize_dashboard(const DashboardSummary& s) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["totalSeconds"] = s.total_seconds;
  o["gamesPlayed"] = s.games_played;
  o["sessionCount"] = s.session_count;
  o["todaySeconds"] = s.today_seconds;
  // recentSessions uses the shared session record, so its entries have the same shape as those on
  // the timeline.
  serialize_session_list(o, "recentSessions", s.recent_sessions);
  nlohmann::ordered_json top = nlohmann::ordered_json::array();
  // Dashboard titles use the keys totalSeconds and sessionCount, not the ranked title's seconds
  // and sessions.
  for (const auto& g : s.top_games) {
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    e["titleId"] = g.title_id;
    e["name"] = g.name;
    serialize_art_ref(e, g.art);
    e["totalSeconds"] = g.total_seconds;
    e["sessionCount"] = g.session_count;
    top.push_back(std::move(e));
  }
  o["topGames"] = std::move(top);
  o["importedSeconds"] = s.imported_seconds;
  return o;
}

nlohmann::ordered_json serialize_activity_pattern(const ActivityPattern& p) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["days"] = p.days;
  // Written as nested arrays, one inner array per entry of p.matrix, with the cells in stored
  // order. No dimensions are checked here.
  nlohmann::ordered_json matrix = nlohmann::ordered_json::array();
  for (const auto& weekday : p.matrix) {
    nlohmann::ordered_json hours = nlohmann::ordered_json::array();
    for (int64_t cell : weekday) hours.push_back(cell);
    matrix.push_back(std::move(hours));
  }
  o["matrix"] = std::move(matrix);
  o["totalSeconds"] = p.total_seconds;
  o["maxSeconds"] = p.max_seconds;
  return o;
}

nlohmann::ordered_json serialize_day_sessions(const DaySessions& day) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["date"] = day.date;
  o["seconds"] = day.seconds;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& d : day.sessions) {
    // Each entry starts as the full session record. The two day figures are added after it, and
    // ordered_json keeps them after the record's keys.
    nlohmann::ordered_json item = serialize_session_record(d.record);
    item["secondsOnDay"] = d.seconds_on_day;
    item["totalSeconds"] = d.total_seconds;
    list.push_back(std::move(item));
  }
  o["sessions"] = std::move(list);
  return o;
}
