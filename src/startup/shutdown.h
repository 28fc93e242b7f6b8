#pragma once
// The orderly end of the program: stops the Discord presence (waiting at most 300 ms for its
// thread to clear the profile), cuts short a daily copy still being written (waiting at most 1 s),
// stops the tracker, keeps the running Steam and Epic sessions 'active' for continuation at the
// next start (writing "clean_exit_at" when any was kept), ends the PlayStation and application
// sessions and logs "Beendet". Runs on the way out of the event
// loop (tray "Beenden", SIGTERM, SIGINT, last window closed) and before an update's installer
// starts; only the first call per application does anything. Never fails; errors are logged.
#include "app/app_handle.h"

void shutdown_app(AppHandle& app);
