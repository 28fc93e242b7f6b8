#pragma once
// The pages' JSON of the reports: the dashboard, a ranked title, the weekday-by-hour pattern and
// one day's sessions.
#include <nlohmann/json.hpp>

#include "analytics/activity_pattern.h"
#include "analytics/dashboard.h"
#include "analytics/day_sessions.h"
#include "analytics/platform_summary.h"

nlohmann::ordered_json serialize_top_game(const TopGame& game);
// {"platform", "seconds", "liveSeconds", "estimatedSeconds", "manualSeconds", "sessions", "share"}.
nlohmann::ordered_json serialize_platform_play_time(const PlatformPlayTime& p);
nlohmann::ordered_json serialize_dashboard(const DashboardSummary& summary);
// {"days", "matrix", "totalSeconds", "maxSeconds"}.
nlohmann::ordered_json serialize_activity_pattern(const ActivityPattern& pattern);
// {"date", "seconds", "sessions"}; each session is the session record with "secondsOnDay" and
// "totalSeconds" after it.
nlohmann::ordered_json serialize_day_sessions(const DaySessions& day);
