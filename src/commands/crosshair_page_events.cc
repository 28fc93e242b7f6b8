/*
 * Turns the crosshair's reports into page events.
 */
#include "commands/crosshair_page_events.h"

#include "app/app_info.h"
#include "commands/crosshair_json.h"

void CrosshairPageEvents::state_changed(const CrosshairState& state) {
  app_.emit("crosshair-state", crosshair_state_json(state));
}

// Goes only to the main window, with "crosshair" as the payload.
void CrosshairPageEvents::navigate_to_studio() { app_.emit_to(kMainWindowLabel, "navigate", "crosshair"); }
