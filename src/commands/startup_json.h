#pragma once
// The pages' JSON of the start-up status ("get_startup_status" and the event
// "startup-progress").
#include <nlohmann/json.hpp>

#include "startup/status.h"

// {"state", "steps", "background", "error", "attempt", "inMemory", "stepCount", "plan",
// "backgroundPlan", "version", "testMode"}; a step is {"id", "label", "status", "detail",
// "durationMs", "startedMs"}, a plan row {"id", "label", "phase"}.
nlohmann::ordered_json serialize_startup_status(const StartupStatus& status);
