#pragma once
// Pieces of the settings replies: the autostart state as the pages read it, and the size of a
// folder tree (the image cache figure of "get_settings_info").
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/autostart.h"

// {"enabled", "pointsElsewhere"}.
nlohmann::ordered_json serialize_autostart_state(const AutostartState& state);

// Bytes of the regular files below `folder`. Symbolic links are neither entered nor counted;
// whatever cannot be read counts 0. Never fails.
uint64_t directory_size(const std::filesystem::path& folder);
