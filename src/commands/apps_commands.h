#pragma once
// Bodies of the applications' reading commands over the shared state.
#include <vector>

#include "app/app_state.h"
#include "apps/app_candidates.h"
#include "apps/apps_overview.h"
#include "base/app_error.h"

// The overview for the local days of the state's clock, its switches, a reading connection.
AppResult<AppsOverview> load_apps_overview(AppState& state);

// The candidates over the state's process and window listers and its tracked applications.
AppResult<std::vector<AppCandidate>> collect_app_candidates(AppState& state);
