#pragma once
// What a command body hands back to its dispatcher arm: the JSON value to answer and the
// notification events (no payload, in this order) to emit after the database lock is released.
// Events are only listed on success, so a failed body emits nothing.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/app_error.h"

inline constexpr const char* kSessionsChangedEvent = "sessions-changed";
inline constexpr const char* kLibraryChangedEvent = "library-changed";
inline constexpr const char* kAppsChangedEvent = "apps-changed";

struct BodyOutcome {
  nlohmann::ordered_json reply;  // null for commands without result
  std::vector<std::string> events;
};

using BodyResult = AppResult<BodyOutcome>;
