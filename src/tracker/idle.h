#pragma once
// Idle ("AFK") ending: sessions end at the moment the user went idle, never after their last
// sighting and never before their start, with end reason 'idle'.
#include <optional>

#include "platform/idle_source.h"
#include "tracker/session.h"

// Whole seconds since the last input, or none.
std::optional<uint64_t> idle_seconds(IdleSource& source);

// Ends every open session of the record; returns their app ids in the order handled. On a
// database error the sessions not yet ended stay open in memory.
AppResult<std::vector<int64_t>> end_idle_sessions(Database& db, PlatformSessions& record, int64_t cutoff);
