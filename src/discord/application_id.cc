/*
 * Gets the Discord application id from the environment or the build define, and checks that it is
 * a fixed-length, digit-only text.
 */
#include "discord/application_id.h"

#include <cstdlib>

#ifndef ORRELIN_DISCORD_APP_ID
#define ORRELIN_DISCORD_APP_ID ""
#endif

std::string discord_application_id() {
  if (const char* value = std::getenv(kDiscordAppIdVariable)) return value;
  return ORRELIN_DISCORD_APP_ID;
}

bool discord_id_valid(std::string_view id) {
  if (id.size() != 19) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}
