#include "commands/psn_page_events.h"

#include "commands/psn_json.h"

void PsnPageEvents::status_changed(const PsnStatus& status) { app_.emit("psn-status", serialize_psn_status(status)); }
void PsnPageEvents::library_changed() { app_.emit("library-changed", nullptr); }
void PsnPageEvents::sessions_changed() { app_.emit("sessions-changed", nullptr); }
