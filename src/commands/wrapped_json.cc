/*
 * Builds the Wrapped report as ordered JSON. Each absent optional part becomes null rather than
 * being left out, so every key is always present. Shared pieces come from helpers: the top games
 * and platform times from their own serializers, art from serialize_art_ref, and the previous
 * period's totals from the local totals() helper.
 */
#include "commands/wrapped_json.h"

#include <cmath>

#include "commands/art_json.h"
#include "commands/report_json.h"

namespace {

using nlohmann::ordered_json;

// NaN and infinities have no JSON form, so a non-finite value is sent as null. It is used only for
// the change percentage and app shares.
ordered_json number(double value) { return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr); }

// The previous period's totals, with both dates formatted as the report's own period dates are.
ordered_json totals(const PeriodTotals& t) {
  ordered_json o = ordered_json::object();
  o["startDate"] = format_date(t.start_date);
  o["endDate"] = format_date(t.end_date);
  o["totalSeconds"] = t.total_seconds;
  o["sessionCount"] = t.session_count;
  o["gamesPlayed"] = t.games_played;
  o["gamingDays"] = t.gaming_days;
  return o;
}

}  // namespace

ordered_json serialize_wrapped(const WrappedReport& r) {
  ordered_json o = ordered_json::object();
  ordered_json period = ordered_json::object();
  period["key"] = r.period.key;
  period["startDate"] = format_date(r.period.start_date);
  period["endDate"] = format_date(r.period.end_date);
  period["dayCount"] = r.period.day_count;
  period["inProgress"] = r.period.in_progress;
  o["period"] = std::move(period);
  o["hasData"] = r.has_data;
  o["totalSeconds"] = r.total_seconds;
  o["sessionCount"] = r.session_count;
  o["gamesPlayed"] = r.games_played;
  o["averageSessionSeconds"] = r.average_session_seconds;
  o["gamingDays"] = r.gaming_days;

  ordered_json games = ordered_json::array();
  for (const auto& g : r.games) games.push_back(serialize_top_game(g));
  o["games"] = std::move(games);

  // Present only when the report holds a longest session; otherwise the key is null.
  if (r.longest_session) {
    const auto& s = *r.longest_session;
    ordered_json l = ordered_json::object();
    l["sessionId"] = s.session_id;
    l["titleId"] = s.title_id;
    l["name"] = s.name;
    serialize_art_ref(l, s.art);
    l["platform"] = s.platform;
    l["source"] = s.source;
    l["startedAt"] = s.started_at;
    l["seconds"] = s.seconds;
    o["longestSession"] = std::move(l);
  } else {
    o["longestSession"] = nullptr;
  }
  if (r.most_active_day) {
    ordered_json d = ordered_json::object();
    d["date"] = format_date(r.most_active_day->date);
    d["value"] = r.most_active_day->value;
    o["mostActiveDay"] = std::move(d);
  } else {
    o["mostActiveDay"] = nullptr;
  }
  ordered_json weekdays = ordered_json::array();
  // Always seven entries, numbered 0 to 6 and paired with weekdays[0..6], so the array must hold
  // at least seven values.
  for (int w = 0; w < 7; ++w) {
    ordered_json e = ordered_json::object();
    e["weekday"] = w;
    e["seconds"] = r.weekdays[static_cast<size_t>(w)];
    weekdays.push_back(std::move(e));
  }
  o["weekdays"] = std::move(weekdays);
  o["mostActiveWeekday"] = r.most_active_weekday ? ordered_json(*r.most_active_weekday) : ordered_json(nullptr);
  o["previous"] = totals(r.previous);
  if (r.comparison) {
    const auto& c = *r.comparison;
    ordered_json e = ordered_json::object();
    // Only the percentage can be non-finite here; the diffs are sent as they are.
    e["playChangePct"] = number(c.play_change_pct);
    e["playDiffSeconds"] = c.play_diff_seconds;
    e["sessionsDiff"] = c.sessions_diff;
    e["gamesDiff"] = c.games_diff;
    e["daysDiff"] = c.days_diff;
    o["comparison"] = std::move(e);
  } else {
    o["comparison"] = nullptr;
  }
  o["comparisonNote"] = r.comparison_note ? ordered_json(*r.comparison_note) : ordered_json(nullptr);
  ordered_json platforms = ordered_json::array();
  for (const auto& p : r.platforms) platforms.push_back(serialize_platform_play_time(p));
  o["platforms"] = std::move(platforms);
  o["mostPlayedPlatform"] = r.most_played_platform ? ordered_json(*r.most_played_platform) : ordered_json(nullptr);
  o["pcSeconds"] = r.pc_seconds;
  o["consoleSeconds"] = r.console_seconds;
  // App time is null when the report has none; otherwise it carries the totals and per-app entries
  // in list order.
  if (r.apps) {
    ordered_json a = ordered_json::object();
    a["totalSeconds"] = r.apps->total_seconds;
    a["mediaSeconds"] = r.apps->media_seconds;
    a["focusSeconds"] = r.apps->focus_seconds;
    ordered_json list = ordered_json::array();
    for (const auto& e : r.apps->apps) {
      ordered_json x = ordered_json::object();
      x["name"] = e.name;
      x["exeName"] = e.exe_name;
      x["mode"] = e.mode;
      x["seconds"] = e.seconds;
      // A NaN or infinite share becomes null, like the change percentage.
      x["share"] = number(e.share);
      list.push_back(std::move(x));
    }
    a["apps"] = std::move(list);
    o["apps"] = std::move(a);
  } else {
    o["apps"] = nullptr;
  }
  return o;
}
