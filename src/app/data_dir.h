#pragma once
// The per-user application-data folder: $XDG_DATA_HOME/app.orrelin.tracker, with XDG's default
// ~/.local/share when XDG_DATA_HOME is unset or not absolute.
#include <filesystem>

#include "base/app_error.h"

// Fails with "Datenordner nicht ermittelbar: {}" when neither variable gives a folder.
AppResult<std::filesystem::path> resolve_data_dir();
