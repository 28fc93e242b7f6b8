/*
 * Forwards clip reports as page events: status as its JSON record, list changes with null, errors
 * as text.
 */
#include "commands/clips_page_events.h"

#include "commands/clips_json.h"

void ClipsPageEvents::state_changed(const ClipsState& state) { app_.emit("clips-state", clips_state_json(state)); }
void ClipsPageEvents::clips_changed() { app_.emit("clips-changed", nullptr); }
void ClipsPageEvents::error(const std::string& text) { app_.emit("clips-error", text); }
