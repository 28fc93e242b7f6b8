/*
 * Builds the analytics page JSON from an AnalyticsReport, section by section, using nlohmann's
 * ordered_json so keys come out in the order they are set. Small local helpers cover bucket lists,
 * day records, streaks, the longest session and per-platform seconds; top games, platform play
 * time and the hour pattern go through shared serializers. Absent records and a missing comparison
 * are written as null, so their keys stay present.
 */
#include "commands/analytics_json.h"

#include "commands/art_json.h"
#include "commands/report_json.h"

namespace {

using nlohmann::ordered_json;

// Objects and arrays sized up front: a long range writes thousands of them.
ordered_json object_of(size_t members) {
  ordered_json o = ordered_json::object();
  // Reserving works because ordered_json's object is vector-backed in insertion order; get_ref
  // cannot throw here, as the value was just made an object.
  o.get_ref<ordered_json::object_t&>().reserve(members);
  return o;
}
ordered_json array_of(size_t items) {
  ordered_json a = ordered_json::array();
  a.get_ref<ordered_json::array_t&>().reserve(items);
  return a;
}

// Shared by the daily, weekly and monthly lists; each bucket spans date to endDate.
ordered_json buckets(const std::vector<PeriodBucket>& list) {
  ordered_json out = array_of(list.size());
  for (const auto& b : list) {
    // Sized for the four keys set below.
    ordered_json o = object_of(4);
    o["date"] = format_date(b.date);
    o["endDate"] = format_date(b.end_date);
    o["seconds"] = b.seconds;
    o["sessions"] = b.sessions;
    out.push_back(std::move(o));
  }
  return out;
}

ordered_json day_record(const std::optional<DayRecord>& d) {
  // An absent record becomes JSON null, so the caller's key is still written.
  if (!d) return nullptr;
  ordered_json o = ordered_json::object();
  o["date"] = format_date(d->date);
  o["value"] = d->value;
  return o;
}

ordered_json streak(const std::optional<Streak>& s) {
  if (!s) return nullptr;
  ordered_json o = ordered_json::object();
  o["days"] = s->days;
  o["startDate"] = format_date(s->start_date);
  o["endDate"] = format_date(s->end_date);
  return o;
}

ordered_json longest_session(const std::optional<LongestSession>& s) {
  if (!s) return nullptr;
  ordered_json o = ordered_json::object();
  o["sessionId"] = s->session_id;
  o["titleId"] = s->title_id;
  o["name"] = s->name;
  // The art keys land in this object between name and platform, taking that place in the key
  // order.
  serialize_art_ref(o, s->art);
  o["platform"] = s->platform;
  o["source"] = s->source;
  o["startedAt"] = s->started_at;
  o["seconds"] = s->seconds;
  return o;
}

// Entries are kept in the list's given order; unlike the sized arrays, this one is not reserved.
ordered_json seconds_by_platform(const std::vector<std::pair<std::string, int64_t>>& list) {
  ordered_json out = ordered_json::array();
  for (const auto& [platform, seconds] : list) {
    ordered_json o = ordered_json::object();
    o["platform"] = platform;
    o["seconds"] = seconds;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

nlohmann::ordered_json serialize_analytics(const AnalyticsReport& r) {
  ordered_json o = ordered_json::object();
  o["generatedAt"] = r.generated_at;
  o["hasData"] = r.has_data;

  ordered_json range = ordered_json::object();
  range["key"] = r.range.key;
  range["startDate"] = format_date(r.range.start_date);
  range["endDate"] = format_date(r.range.end_date);
  range["start"] = r.range.start;
  range["end"] = r.range.end;
  range["dayCount"] = r.range.day_count;
  o["range"] = std::move(range);

  ordered_json overview = ordered_json::object();
  overview["totalSeconds"] = r.overview.total_seconds;
  overview["todaySeconds"] = r.overview.today_seconds;
  overview["weekSeconds"] = r.overview.week_seconds;
  overview["monthSeconds"] = r.overview.month_seconds;
  o["overview"] = std::move(overview);

  ordered_json summary = ordered_json::object();
  summary["playSeconds"] = r.summary.play_seconds;
  summary["sessionCount"] = r.summary.session_count;
  summary["averageSessionSeconds"] = r.summary.average_session_seconds;
  summary["gamesPlayed"] = r.summary.games_played;
  summary["activeDays"] = r.summary.active_days;
  o["summary"] = std::move(summary);

  o["daily"] = buckets(r.daily);
  o["weekly"] = buckets(r.weekly);
  o["monthly"] = buckets(r.monthly);
  ordered_json top = array_of(r.top_games.size());
  // Reserved to the game count, with one object pushed per game.
  for (const auto& g : r.top_games) top.push_back(serialize_top_game(g));
  o["topGames"] = std::move(top);

  ordered_json heatmap = array_of(r.heatmap.size());
  for (const auto& c : r.heatmap) {
    // Each cell also carries a level next to its seconds and sessions; heatmapMaxSeconds is
    // written after the cells.
    ordered_json cell = object_of(4);
    cell["date"] = format_date(c.date);
    cell["seconds"] = c.seconds;
    cell["sessions"] = c.sessions;
    cell["level"] = c.level;
    heatmap.push_back(std::move(cell));
  }
  o["heatmap"] = std::move(heatmap);
  o["heatmapMaxSeconds"] = r.heatmap_max_seconds;

  ordered_json records = ordered_json::object();
  records["longestSession"] = longest_session(r.records.longest_session);
  records["longestDay"] = day_record(r.records.longest_day);
  records["mostPlayedGame"] =
      r.records.most_played_game ? serialize_top_game(*r.records.most_played_game) : ordered_json(nullptr);
  records["mostSessionsDay"] = day_record(r.records.most_sessions_day);
  records["longestStreak"] = streak(r.records.longest_streak);
  records["currentStreak"] = streak(r.records.current_streak);
  o["records"] = std::move(records);

  ordered_json platforms = ordered_json::array();
  for (const auto& p : r.platforms) platforms.push_back(serialize_platform_play_time(p));
  o["platforms"] = std::move(platforms);
  // Same for the platform name: a JSON string when set, null otherwise.
  o["mostPlayedPlatform"] = r.most_played_platform ? ordered_json(*r.most_played_platform) : ordered_json(nullptr);
  o["pcSeconds"] = r.pc_seconds;
  o["consoleSeconds"] = r.console_seconds;

  ordered_json lifetime = ordered_json::object();
  lifetime["totalSeconds"] = r.lifetime.total_seconds;
  lifetime["liveSeconds"] = r.lifetime.live_seconds;
  lifetime["estimatedSeconds"] = r.lifetime.estimated_seconds;
  lifetime["manualSeconds"] = r.lifetime.manual_seconds;
  lifetime["importedSeconds"] = r.lifetime.imported_seconds;
  lifetime["platforms"] = seconds_by_platform(r.lifetime.platforms);
  o["lifetime"] = std::move(lifetime);

  // Without a comparison range the key is still written, as null.
  if (r.comparison) {
    ordered_json c = ordered_json::object();
    c["startDate"] = format_date(r.comparison->start_date);
    c["endDate"] = format_date(r.comparison->end_date);
    c["playSeconds"] = r.comparison->play_seconds;
    c["sessionCount"] = r.comparison->session_count;
    c["averageSessionSeconds"] = r.comparison->average_session_seconds;
    c["gamesPlayed"] = r.comparison->games_played;
    o["comparison"] = std::move(c);
  } else {
    o["comparison"] = nullptr;
  }
  o["hours"] = serialize_activity_pattern(r.hours);
  return o;
}
