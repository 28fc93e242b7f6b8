#pragma once
// Idle ("AFK") ending: sessions end at the moment the user went idle, never after their last
// sighting and never before their start, with end reason 'idle'.
#include <optional>

#include "platform/idle_source.h"
#include "sessions/session.h"

// Whole seconds since the last input, or none.
std::optional<uint64_t> idle_seconds(IdleSource& source);

// Ends every open session of the record at `cutoff` (idle since then, read at `now`); `ended`
// lists their app ids in the order handled. A session whose row could not be written waits in
// the record's pending closes.
SessionChanges end_idle_sessions(Database& db, PlatformSessions& record, int64_t now, int64_t cutoff);
