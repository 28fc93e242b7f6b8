#pragma once
// The thread "orrelin-psn": every 2 seconds, while an account is connected and no back-off
// runs, a full synchronisation when one is requested or the last lies 21,601 s or more back,
// else a presence poll every 60 s unless tracking is paused. Started once per process.
#include <memory>

#include "app/app_handle.h"
#include "app/app_state.h"
#include "psn/psn_client.h"

inline constexpr const char* kPsnThreadName = "orrelin-psn";
inline constexpr int64_t kPsnFullSyncAge = 21'601;

// One pass at the client's clock time.
void psn_tick(AppState& state, PsnClient& client, AppHandle& app);
// The full synchronisation with its status, result and events.
void run_psn_full_sync_step(AppState& state, PsnClient& client, AppHandle& app, int64_t now);
// The loop; returns once the closing flag is set.
void run_psn_loop(std::shared_ptr<AppState> state, AppHandle& app);
