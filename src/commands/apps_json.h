#pragma once
// The pages' JSON of the tracked applications: the overview and the candidates.
#include <nlohmann/json.hpp>
#include <vector>

#include "apps/app_candidates.h"
#include "apps/apps_overview.h"

// {"enabled", "paused", "apps", "days", "todaySeconds", "weekSeconds"}.
nlohmann::ordered_json serialize_apps_overview(const AppsOverview& overview);
// [{"exeName", "title"}, ...].
nlohmann::ordered_json serialize_app_candidates(const std::vector<AppCandidate>& candidates);
