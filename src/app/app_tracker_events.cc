#include "app/app_tracker_events.h"

#include "app/app_shell.h"

void AppTrackerEvents::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  try {
    app_.emit(event, payload);
  } catch (...) {
    // the pages may be gone; the poll goes on
  }
}

AppResult<void> AppTrackerEvents::set_tray_title(const std::string& text) {
  auto tray = app_.find_tray_icon(kTrayId);
  if (!tray) return message_error("Kein Tray-Symbol vorhanden");
  tray->set_tooltip(text);
  return {};
}
