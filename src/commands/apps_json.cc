/*
 * Turns the applications overview and the candidate list into ordered JSON with camel-case keys,
 * kept in the order they are assigned. Application rows and day totals are built as arrays first
 * and then moved into the outer object. Optional values go through opt_json.
 */
#include "commands/apps_json.h"

#include "commands/command_reply.h"

nlohmann::ordered_json serialize_apps_overview(const AppsOverview& overview) {
  // Starts as an explicit array so that an overview with no applications still yields [] rather
  // than JSON null.
  nlohmann::ordered_json apps = nlohmann::ordered_json::array();
  for (const AppUsage& u : overview.apps) {
    nlohmann::ordered_json a;
    a["id"] = u.id;
    a["name"] = u.name;
    a["exeName"] = u.exe_name;
    a["mode"] = u.mode;
    a["enabled"] = u.enabled;
    a["builtin"] = u.builtin;
    a["todaySeconds"] = u.today_seconds;
    a["weekSeconds"] = u.week_seconds;
    a["totalSeconds"] = u.total_seconds;
    a["lastUsedAt"] = opt_json(u.last_used_at);
    a["active"] = u.active;
    apps.push_back(std::move(a));
  }
  // The same explicit array keeps an empty day list as [].
  nlohmann::ordered_json days = nlohmann::ordered_json::array();
  for (const AppUsageDay& d : overview.days) {
    nlohmann::ordered_json day;
    day["dayStart"] = d.day_start;
    day["seconds"] = d.seconds;
    days.push_back(std::move(day));
  }
  nlohmann::ordered_json out;
  out["enabled"] = overview.enabled;
  out["paused"] = overview.paused;
  out["apps"] = std::move(apps);
  out["days"] = std::move(days);
  out["todaySeconds"] = overview.today_seconds;
  out["weekSeconds"] = overview.week_seconds;
  return out;
}

nlohmann::ordered_json serialize_app_candidates(const std::vector<AppCandidate>& candidates) {
  // An empty candidate vector still serializes as [] because the value starts as an array.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const AppCandidate& c : candidates) {
    nlohmann::ordered_json item;
    item["exeName"] = c.exe_name;
    item["title"] = c.title;
    out.push_back(std::move(item));
  }
  return out;
}
