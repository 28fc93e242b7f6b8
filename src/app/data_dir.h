#pragma once
// The per-user application-data folder: $XDG_DATA_HOME/app.orrelin.tracker, with XDG's default
// ~/.local/share when XDG_DATA_HOME is unset or not absolute.
#include <expected>
#include <filesystem>
#include <string>

// Error text "Datenordner nicht ermittelbar: {}" when neither variable gives a folder.
std::expected<std::filesystem::path, std::string> resolve_data_dir();
