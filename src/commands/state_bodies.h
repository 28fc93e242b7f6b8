#pragma once
// The command bodies of this folder bound to the shared AppState: each takes the database lock
// for its own run (texts and day starts are worked out before it), so a dispatcher arm only reads
// the arguments, calls one of these and answers / emits what comes back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_candidates.h"
#include "commands/body_outcome.h"
#include "commands/timeline.h"

struct AppState;

namespace state_bodies {

BodyResult delete_session(AppState& state, int64_t id);
BodyResult add_manual_session(AppState& state, int64_t title_id, const std::string& platform, int64_t started_at,
                              int64_t ended_at);
BodyResult update_session(AppState& state, int64_t id, int64_t started_at, int64_t ended_at);
AppResult<nlohmann::ordered_json> get_timeline(AppState& state, const std::optional<std::string>& platform,
                                               const std::optional<std::string>& range,
                                               std::optional<TimelineCursor> before, std::optional<int64_t> limit);
BodyResult merge_titles(AppState& state, int64_t source, int64_t target);
BodyResult split_title_entry(AppState& state, const std::string& platform, int64_t local_id);
BodyResult set_game_ignored(AppState& state, uint32_t app_id, bool ignored, const std::optional<std::string>& platform);
BodyResult set_app_tracking(AppState& state, bool enabled);
BodyResult add_tracked_app(AppState& state, const std::string& exe_name, const std::string& name,
                           const std::string& mode);
BodyResult update_tracked_app(AppState& state, int64_t id, const std::string& name, const std::string& mode,
                              bool enabled);
BodyResult delete_tracked_app(AppState& state, int64_t id);
AppResult<nlohmann::ordered_json> get_apps_overview(AppState& state);
// Blocking: run it on a blocking worker.
AppResult<nlohmann::ordered_json> get_app_candidates(AppState& state);

}  // namespace state_bodies
