#pragma once
// The product's Discord application id: set at build time (CMake option ORRELIN_DISCORD_APP_ID)
// and replaced at run time by the environment variable of the same name when that is set. Only
// a text of exactly 19 ASCII digits is usable; without one the presence reports "not set up".
#include <string>
#include <string_view>

inline constexpr const char* kDiscordAppIdVariable = "ORRELIN_DISCORD_APP_ID";

// The environment's value when the variable is set (even empty), else the built-in one.
std::string discord_application_id();
bool discord_id_valid(std::string_view id);
