#include "commands/startup_page_events.h"

#include "commands/startup_json.h"

void StartupPageEvents::progress(const StartupStatus& status) {
  try {
    app_.emit("startup-progress", serialize_startup_status(status));
  } catch (...) {
    // a failed emit is not the start-up's problem
  }
}
