#pragma once
// "get_settings_info": the settings page's overview of the library scan, the database, the
// image cache, the switches and the log. Never fails: what cannot be read becomes 0 or null.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

struct AppState;


// Unix seconds of the file's last change; none when it is missing or older than 1970.
std::optional<int64_t> file_mtime_unix(const std::filesystem::path& path);

// Takes the steam_scan read lock, then the database lock, then (briefly) the log writer's lock.
nlohmann::ordered_json settings_info(AppState& state);
