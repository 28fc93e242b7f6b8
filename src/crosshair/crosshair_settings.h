#pragma once
// The only way crosshair settings are written: one meta_set under the database lock. Before the
// shared state exists nothing is written; a failed write is logged at WARN and not reported.
#include <string_view>

#include "app/app_handle.h"

void save_crosshair_setting(AppHandle& app, std::string_view key, std::string_view value);
