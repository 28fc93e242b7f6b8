#include "commands/discord_page_events.h"

#include "commands/discord_json.h"

void DiscordPageEvents::status_changed(const DiscordStatus& status) {
  try {
    app_.emit("discord-status", serialize_discord_status(status));
  } catch (...) {
    // The pages ask again when they need the status; a lost event is not worth a failure.
  }
}
