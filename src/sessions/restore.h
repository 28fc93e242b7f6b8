#pragma once
// Rebuilds a platform's open-session record at start from its 'active' rows, so the first polls
// either continue them (within the poll-gap limit) or end them: 'completed' when they were saved
// at an orderly exit (last sighting equals the stored clean-exit time), else 'interrupted'.
#include "sessions/session.h"

AppResult<PlatformSessions> restore_open_sessions(Database& db, const PlatformTrackingConfig& config);
