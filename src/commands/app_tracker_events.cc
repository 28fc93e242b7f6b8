/*
 * Passes the tracker's reports to the pages as named events through the app handle, and sets the
 * tray tooltip as its title. A failed emit is swallowed, so the tracker's poll never sees it.
 */
#include "commands/app_tracker_events.h"

#include "commands/tracking_json.h"
#include "startup/app_shell.h"

void AppTrackerEvents::status_published(const TrackingStatus& status) {
  emit("tracking-status", serialize_tracking_status(status));
}
void AppTrackerEvents::sessions_changed() { emit("sessions-changed", nullptr); }
void AppTrackerEvents::apps_changed() { emit("apps-changed", nullptr); }
void AppTrackerEvents::library_changed() { emit("library-changed", nullptr); }

void AppTrackerEvents::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  try {
    app_.emit(event, payload);
  } catch (...) {
    // the pages may be gone; the poll goes on
  }
}

AppResult<void> AppTrackerEvents::set_tray_title(const std::string& text) {
  auto tray = app_.find_tray_icon(kTrayId);
  // A missing tray icon is returned as an error.
  if (!tray) return message_error("Kein Tray-Symbol vorhanden");
  tray->set_tooltip(text);
  return {};
}
